/*
 * Keeps two global, unowned pointers to procedure sets: the registered default and the one made
 * current by the newest installer. Installers chain through m_previous, so they must be destroyed
 * in reverse order of creation. The current set prefers the installed one.
 */
#include "core/DefaultProcedures.h"

namespace Digest {

namespace {

const TDefaultProcedures* g_installed = nullptr;
const TDefaultProcedures* g_default = nullptr;

} // namespace

TDefaultProcedures::~TDefaultProcedures() = default;

const TDefaultProcedures* CurrentDefaultProcedures() {
    return g_installed ? g_installed : g_default;
}

void SetDefaultProcedures(const TDefaultProcedures* procedures) {
    g_default = procedures;
}

const TDefaultProcedures* DefaultProcedures() {
    return g_default;
}

TDefaultProceduresInstaller::TDefaultProceduresInstaller(const TDefaultProcedures& procedures)
    : m_previous(g_installed) {
    g_installed = &procedures;
}

TDefaultProceduresInstaller::~TDefaultProceduresInstaller() {
    g_installed = m_previous;
}

} // namespace Digest
