#include "core/SLFields.h"

#include "core/AnsiStream.h"

#include <array>

namespace Digest {

using namespace Qt::StringLiterals;

TSLFields::TSLFields()
    : m_cdFields(u"CDFields"_s, kindCDFields)
    , m_displayFields(u"DisplayFields"_s, kindDisplayFields)
    , m_sortFields(u"SortFields"_s, kindSortFields)
    , m_findFields(u"FindFields"_s, kindFindFields)
    , m_insertFields(u"InsertFields"_s, kindInsertFields)
    , m_updateFields(u"UpdateFields"_s, kindUpdateFields)
    , m_updateGroupFields(u"UpdateGroupFields"_s, kindUpdateGroupFields)
    , m_locateFields(u"LocateFields"_s, kindLocateFields) {}

QString TSLFields::GetInfoText() const {
    const QString line = QString(76, u'=');
    QString text = u"Информация о полях: \r\n"_s;
    for (const TArrayFields* set :
         {&m_cdFields, &m_displayFields, &m_sortFields, &m_findFields, &m_insertFields,
          &m_updateFields, &m_updateGroupFields, &m_locateFields}) {
        text += set->SetName() + u":\r\n"_s + line + u"\r\n"_s + set->GetInfoText() + u"\r\n"_s;
    }
    return text;
}

void TSLFields::SaveToStream(QIODevice& stream) const {
    m_cdFields.SaveToStream(stream);
    m_sortFields.SaveToStream(stream);
    m_findFields.SaveToStream(stream);
    m_locateFields.SaveToStream(stream);
    m_displayFields.SaveToStream(stream);
}

void TSLFields::LoadFromStream(QIODevice& stream) {
    TStreamRewind rewind(stream);
    const std::array<TArrayFields*, 5> stored = {&m_cdFields, &m_sortFields, &m_findFields,
                                                 &m_locateFields, &m_displayFields};
    std::array<TSetFields, 5> read;
    for (size_t i = 0; i < stored.size(); ++i)
        read[i] = TArrayFields::ReadItems(stream);
    for (size_t i = 0; i < stored.size(); ++i)
        stored[i]->m_items = std::move(read[i]);
    rewind.Commit();
}

} // namespace Digest
