#pragma once

#include "core/FieldTypes.h"

namespace Digest {

/// How a date or time field is entered: one value in the change sets, a range ("с … по …") in
/// the search sets.
enum TDateEntry : quint8 { deSingle, deRange };

/// The entry and check procedure a digest gives a date or time field.
struct TDateProcedures {
    /// The entry procedure, nullptr for none.
    TFieldProc Input = nullptr;
    /// The check procedure, nullptr for none.
    TCheckProc Check = nullptr;
};

/// The ready-made procedures a digest attaches to its date and time fields when it is built.
/// They open the calendar and the range dialog, so the dialogs library supplies them; a program
/// without widgets has none, and its fields keep no procedure.
class TDefaultProcedures {
public:
    TDefaultProcedures() = default;
    TDefaultProcedures(const TDefaultProcedures&) = delete;
    TDefaultProcedures& operator=(const TDefaultProcedures&) = delete;
    virtual ~TDefaultProcedures();

    /// The procedures for a field of Type entered as Entry; both null for other types.
    virtual TDateProcedures DateProcedures(ftSL type, TDateEntry entry) const = 0;
};

/// The procedures in force: the ones installed last, else the default ones, else nullptr.
const TDefaultProcedures* CurrentDefaultProcedures();
/// The procedures in force when no test installed any: the dialogs library sets its own here.
/// Not owned; nullptr leaves a digest's date fields without procedures.
void SetDefaultProcedures(const TDefaultProcedures* procedures);
const TDefaultProcedures* DefaultProcedures();

/// Makes procedures current for its own lifetime and restores the previous ones after it
/// (installers nest). The procedures are not owned and must outlive the installer.
class TDefaultProceduresInstaller {
public:
    /// Makes Procedures current until the installer goes.
    explicit TDefaultProceduresInstaller(const TDefaultProcedures& procedures);
    ~TDefaultProceduresInstaller();
    TDefaultProceduresInstaller(const TDefaultProceduresInstaller&) = delete;
    TDefaultProceduresInstaller& operator=(const TDefaultProceduresInstaller&) = delete;

private:
    const TDefaultProcedures* m_previous;
};

} // namespace Digest
