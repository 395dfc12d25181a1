// Field descriptors and field sets: lookups, replacement by name, removal, moving, dumps.
#include "core/ArrayFields.h"
#include "core/DigestError.h"
#include "core/SLFields.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace Digest;
using namespace Qt::StringLiterals;

namespace {

bool InputProc(QVariant&, QVariant&, TCommonDigest*) {
    return true;
}
bool OutputProc(QVariant&, QVariant&, TCommonDigest*) {
    return false;
}
bool CheckProc(const QString&, TArrayFields*, TCommonDigest*, QString&) {
    return true;
}

TFieldInfo MakeField(const QString& name, ftSL type = ftSLString, const QString& value = {}) {
    return TFieldInfo(name, name + u" caption"_s, type, true, 10, false, modeNotCall, nullptr,
                      nullptr, {}, value, {}, 0, nullptr);
}

QStringList Names(const TArrayFields& set) {
    QStringList names;
    for (const auto& field : set)
        names << field->Name();
    return names;
}

TArrayFields MakeSet(const QStringList& names) {
    TArrayFields set(u"Test"_s);
    for (const QString& name : names)
        set.Add(MakeField(name));
    return set;
}

} // namespace

// Only the three date and time types get an edit mask from the type; the string, integer and memo
// rows expect an empty mask. The second half gives every member a non-default value so that a copy
// or an Assign which dropped any member would fail IsEqual.
TEST(FieldInfo, MaskFollowsTypeAndCopiesKeepEverything) {
    const struct {
        ftSL Type;
        QString Mask;
    } cases[] = {
        {ftSLTime, u"!99:99:99;1;_"_s},
        {ftSLDateTime, u"!99.99.9999 99:99:99;1;_"_s},
        {ftSLDate, u"!99.99.9999;1;_"_s},
        {ftSLString, {}},
        {ftSLInteger, {}},
        {ftSLMemo, {}},
    };
    // The streamed type name tells which row of the table failed.
    for (const auto& c : cases)
        EXPECT_EQ(MakeField(u"F"_s, c.Type).MaskEdit(), c.Mask)
            << FieldTypeToStr(c.Type).toStdString();

    // Both procedure slots and the check slot hold non-null pointers here, so copies are also
    // compared on procedure addresses.
    TFieldInfo source(u"p.Name"_s, u"Имя"_s, ftSLList, true, 50, true, modeUser, InputProc,
                      OutputProc, u"a\r\nb"_s, u"a"_s, u"A"_s, 7, CheckProc);
    // An explicitly set mask replaces the one derived from the type; the copy must carry "custom"
    // rather than recompute a mask from ftSLList.
    source.SetMaskEdit(u"custom"_s);
    const TFieldInfo copy(source);
    EXPECT_TRUE(copy.IsEqual(source));
    EXPECT_EQ(copy.MaskEdit(), u"custom"_s);

    TFieldInfo assigned;
    assigned.Assign(source);
    EXPECT_TRUE(assigned.IsEqual(source));
    // IsEqual also compares the check procedure pointer, so clearing it on the assigned copy alone
    // makes the two differ.
    assigned.SetProcCheck(nullptr);
    EXPECT_FALSE(assigned.IsEqual(source));

    // Owner and short name split the name at its first dot only: "Production.Product.Name" gives
    // the short name "Product.Name". A name without a dot has an empty owner.
    EXPECT_EQ(source.GetShortName(), u"Name"_s);
    EXPECT_EQ(source.GetOwnerName(), u"p"_s);
    EXPECT_EQ(MakeField(u"Name"_s).GetOwnerName(), QString());
    EXPECT_EQ(MakeField(u"Production.Product.Name"_s).GetShortName(), u"Product.Name"_s);
}

TEST(FieldInfo, InfoTextListsEveryMember) {
    const TFieldInfo field(u"ModifiedDate"_s, u"Изменено"_s, ftSLDate, false, 23, true,
                           modeUserWithEdit, nullptr, nullptr, u"x"_s, u"01.02.2003"_s, u"d"_s,
                           4294967295u, nullptr);
    // Each member is one "Key = value" line ending in CRLF. Booleans print as true/false, enums
    // print by their names, and Param prints unsigned: 4294967295 stays as written and does not
    // turn into -1. MaskEdit prints the mask derived from ftSLDate even though none was set.
    EXPECT_EQ(field.GetInfoText(), u"Name = ModifiedDate\r\n"
                                   u"DisplayName = Изменено\r\n"
                                   u"FieldType = ftSLDate\r\n"
                                   u"Visible = false\r\n"
                                   u"Size = 23\r\n"
                                   u"Necessary = true\r\n"
                                   u"ProcMode = modeUserWithEdit\r\n"
                                   u"ListValues = x\r\n"
                                   u"Value = 01.02.2003\r\n"
                                   u"DisplayValue = d\r\n"
                                   u"Param = 4294967295\r\n"
                                   u"MaskEdit = !99.99.9999;1;_\r\n"_s);
    // Enum values outside the known range get fixed fallback texts instead of failing.
    EXPECT_EQ(FieldTypeToStr(static_cast<ftSL>(9)), u"Unknown Field type"_s);
    EXPECT_EQ(ProcModeToStr(static_cast<TProcMode>(4)), u"Неизвестный тип ProcMode"_s);
    // Upper-case "TRUE" reads as true, but "1" does not: only the word counts as true.
    EXPECT_TRUE(TextToBool(u"TRUE"_s));
    EXPECT_FALSE(TextToBool(u"1"_s));
}

// A name that matches an existing field case-insensitively replaces that field in its own
// position, and the new spelling "NAME" is kept. It is not appended as a fourth field.
TEST(ArrayFields, AddReplacesByNameIgnoringCase) {
    TArrayFields set = MakeSet({u"A"_s, u"Name"_s, u"C"_s});
    TFieldInfo replacement = MakeField(u"NAME"_s, ftSLInteger);
    // Add returns a pointer to the set's own copy, never to the argument, so the two addresses
    // differ.
    TFieldInfo* stored = set.Add(replacement);
    EXPECT_NE(stored, &replacement);
    EXPECT_EQ(Names(set), QStringList({u"A"_s, u"NAME"_s, u"C"_s}));
    EXPECT_EQ(set.FieldByName(u"name"_s), stored);
    EXPECT_EQ(stored->FieldType(), ftSLInteger);

    // The set stores a copy: later changes to the argument do not reach it.
    replacement.SetValue(u"changed"_s);
    EXPECT_TRUE(stored->IsEmptyValue());

    // AddField builds the field inside the set and appends it. IndexOf("D") finds the field named
    // "d" because lookups ignore case. The date mask is derived here just as it is with the
    // constructor.
    TFieldInfo* added = set.AddField(u"d"_s, u"D"_s, ftSLDate, true, 10, false, modeNotCall,
                                     nullptr, nullptr, {}, {}, {}, 0, nullptr);
    EXPECT_EQ(set.IndexOf(u"D"_s), 3);
    EXPECT_EQ(added->MaskEdit(), u"!99.99.9999;1;_"_s);
}

// An empty set answers every lookup with -1, nullptr or an empty text rather than failing.
TEST(ArrayFields, AbsentNamesAndBadArguments) {
    TArrayFields empty(u"Empty"_s);
    EXPECT_EQ(empty.IndexOf(u"x"_s), -1);
    EXPECT_EQ(empty.FieldByName(u"x"_s), nullptr);
    EXPECT_EQ(empty.LastEmptyIndex(), -1);
    EXPECT_EQ(empty.GetInfoText(), QString());

    TArrayFields set = MakeSet({u"A"_s, u"B"_s});
    EXPECT_FALSE(set.Delete(u"x"_s));
    // With two fields the valid indexes are 0 and 1, so 2 and -1 are both refused and the set
    // keeps its order.
    EXPECT_FALSE(set.DeleteAt(2));
    EXPECT_FALSE(set.DeleteAt(-1));
    EXPECT_FALSE(set.MoveField(u"x"_s, 0));
    // A target index equal to Count is out of range for MoveField, so it returns false.
    EXPECT_FALSE(set.MoveField(u"A"_s, 2));
    EXPECT_EQ(Names(set), QStringList({u"A"_s, u"B"_s}));

    // Adding a null field throws EDigestError, and the message names the set ("Test"). The count
    // stays 2, so nothing is half-added.
    try {
        set.Add(nullptr);
        FAIL() << "no error";
    } catch (const EDigestError& e) {
        EXPECT_EQ(e.Message(), u"Попытка добавления в набор Test пустого поля"_s);
    }
    EXPECT_EQ(set.Count(), 2);

    EXPECT_TRUE(set.DeleteAt(0));
    // Delete by name ignores case: "b" removes "B".
    EXPECT_TRUE(set.Delete(u"b"_s));
    EXPECT_EQ(set.Count(), 0);
}

TEST(ArrayFields, RemoveTypesKeepsOrderOfTheRest) {
    TArrayFields set(u"S"_s);
    set.Add(MakeField(u"Id"_s, ftSLInteger));
    set.Add(MakeField(u"Photo"_s, ftSLBlob));
    set.Add(MakeField(u"Name"_s, ftSLString));
    set.Add(MakeField(u"Notes"_s, ftSLMemo));
    set.Add(MakeField(u"When"_s, ftSLDate));

    TArrayFields other(set);
    // maskBlobMemo removes the blob field and the memo field; the remaining fields keep their
    // relative order.
    set.RemoveTypes(maskBlobMemo);
    EXPECT_EQ(Names(set), QStringList({u"Id"_s, u"Name"_s, u"When"_s}));

    // RemoveByTypes removes a field from target only if other has a field of the same name,
    // compared case-insensitively, whose type is in the mask. "when" (a date) and "Photo" (a blob)
    // go. "NAME" stays because its type is string, and "Extra" stays because other lacks it.
    TArrayFields target = MakeSet({u"when"_s, u"NAME"_s, u"Photo"_s, u"Extra"_s});
    target.RemoveByTypes(other, maskBlobDateTime);
    EXPECT_EQ(Names(target), QStringList({u"NAME"_s, u"Extra"_s}));

    // The mask constants are fixed numbers. Both combined masks include maskBlob's value: 264 = 8
    // + 256 and 120 = 8 + 112.
    EXPECT_EQ(maskBlob, 8);
    EXPECT_EQ(maskBlobMemo, 264);
    EXPECT_EQ(maskBlobDateTime, 120);
    EXPECT_EQ(maskInteger, 1);
}

// Without an owner, FindField returns the first field in set order whose short name matches the
// short name of the query, ignoring case. "p.Name" looks for "Name", which is why the two
// orderings give different results. With an owner, only fields owned by it qualify, so neither
// "Name" nor "y.Name" matches owner "X".
TEST(ArrayFields, FindFieldByShortNameAndOwner) {
    const struct {
        QStringList Fields;
        QString Name;
        QString Owner;
        QString Expected; // empty: none
    } cases[] = {
        {{u"Name"_s, u"x.Name"_s}, u"p.Name"_s, {}, u"Name"_s},
        {{u"x.Name"_s, u"Name"_s}, u"p.Name"_s, {}, u"x.Name"_s},
        {{u"Name"_s, u"x.Name"_s}, u"p.Name"_s, u"x"_s, u"x.Name"_s},
        {{u"Name"_s, u"y.Name"_s}, u"p.Name"_s, u"X"_s, {}},
        {{u"Id"_s}, u"NAME"_s, {}, {}},
        {{u"p.NAME"_s}, u"name"_s, {}, u"p.NAME"_s},
    };
    for (const auto& c : cases) {
        const TArrayFields set = MakeSet(c.Fields);
        const TFieldInfo* found = set.FindField(c.Name, c.Owner);
        EXPECT_EQ(found ? found->Name() : QString(), c.Expected)
            << c.Name.toStdString() << " owner " << c.Owner.toStdString();
    }
}

// MoveField takes the field out and reinserts it, with the index counted after the removal. Moving
// "2" (index 1) to 2 gives 1,3,2,4, and moving "3" to its own index 2 leaves the order unchanged.
TEST(ArrayFields, MoveField) {
    const struct {
        QString Name;
        int NewIndex;
        QStringList Expected;
    } cases[] = {
        {u"3"_s, 0, {u"3"_s, u"1"_s, u"2"_s, u"4"_s}},
        {u"3"_s, 2, {u"1"_s, u"2"_s, u"3"_s, u"4"_s}},
        {u"1"_s, 3, {u"2"_s, u"3"_s, u"4"_s, u"1"_s}},
        {u"2"_s, 2, {u"1"_s, u"3"_s, u"2"_s, u"4"_s}},
        {u"4"_s, 1, {u"1"_s, u"4"_s, u"2"_s, u"3"_s}},
    };
    for (const auto& c : cases) {
        TArrayFields set = MakeSet({u"1"_s, u"2"_s, u"3"_s, u"4"_s});
        EXPECT_TRUE(set.MoveField(c.Name, c.NewIndex));
        EXPECT_EQ(Names(set), c.Expected) << c.Name.toStdString() << " to " << c.NewIndex;
    }
}

// UpdateFrom copies source fields over same-named fields in place, ignoring case. The target keeps
// its order but takes the source's spelling "A" and value "1". "New" is not added because the
// target has no field of that name.
TEST(ArrayFields, AssignUpdateFromAndIsEqual) {
    TArrayFields source(u"Source"_s);
    source.Add(MakeField(u"A"_s, ftSLString, u"1"_s));
    source.Add(MakeField(u"New"_s, ftSLString, u"2"_s));

    TArrayFields set = MakeSet({u"B"_s, u"a"_s});
    set.UpdateFrom(source);
    EXPECT_EQ(Names(set), QStringList({u"B"_s, u"A"_s}));
    EXPECT_EQ(set.FieldByName(u"A"_s)->Value(), u"1"_s);
    // "B" still has an empty value and "A" now holds "1", so the last index with an empty value is
    // 0.
    EXPECT_EQ(set.LastEmptyIndex(), 0);

    // Assign replaces the contents with copies of source's fields but keeps the target's own set
    // name.
    set.Assign(source);
    EXPECT_EQ(set.SetName(), u"Test"_s);
    EXPECT_EQ(Names(set), QStringList({u"A"_s, u"New"_s}));
    EXPECT_TRUE(set.IsEqual(source));
    // The items are separate copies, so their pointers differ although IsEqual holds.
    EXPECT_NE(set.Item(0), source.Item(0));

    set.Item(1)->SetValue(u"other"_s);
    // IsEqual compares values as well as field counts, and a count difference makes it false in
    // both directions.
    EXPECT_FALSE(set.IsEqual(source));
    set.Delete(u"New"_s);
    EXPECT_FALSE(set.IsEqual(source));
    EXPECT_FALSE(source.IsEqual(set));
}

// The dump walks the eight sets in the order of this table, not in order of Kind. Each set
// contributes its name, a line of 76 '=' characters, one block per field, and a blank line.
TEST(SLFields, EightSetsAndTheirDump) {
    TSLFields fields;
    const struct {
        const TArrayFields& Set;
        QString Name;
        quint8 Kind;
    } sets[] = {
        {fields.CDFields(), u"CDFields"_s, 1},
        {fields.DisplayFields(), u"DisplayFields"_s, 2},
        {fields.SortFields(), u"SortFields"_s, 8},
        {fields.FindFields(), u"FindFields"_s, 7},
        {fields.InsertFields(), u"InsertFields"_s, 3},
        {fields.UpdateFields(), u"UpdateFields"_s, 4},
        {fields.UpdateGroupFields(), u"UpdateGroupFields"_s, 5},
        {fields.LocateFields(), u"LocateFields"_s, 6},
    };
    QString expected = u"Информация о полях: \r\n"_s;
    const QString line(76, u'=');
    for (const auto& s : sets) {
        EXPECT_EQ(s.Set.SetName(), s.Name);
        EXPECT_EQ(s.Set.Kind(), s.Kind);
        expected += s.Name + u":\r\n"_s + line + u"\r\n"_s;
        if (s.Kind == 1)
            expected += u"--------CDFields: Field[0]--------------------\r\n"_s +
                        MakeField(u"Id"_s, ftSLInteger).GetInfoText();
        expected += u"\r\n"_s;
    }
    fields.CDFields().Add(MakeField(u"Id"_s, ftSLInteger));
    EXPECT_EQ(fields.GetInfoText(), expected);
}

// Integer-like types, including ftBytes, map to ftSLInteger. ftBlob, ftGraphic and ftFmtMemo map
// to ftSLBlob, while ftMemo and ftWideMemo map to ftSLMemo. Boolean, currency, BCD, GUID, varbytes
// and ftUnknown all fall back to ftSLString.
TEST(FieldTypes, DataTypeToSL) {
    const struct {
        TFieldType Type;
        ftSL Expected;
    } cases[] = {
        {ftSmallint, ftSLInteger},   {ftInteger, ftSLInteger},   {ftWord, ftSLInteger},
        {ftBytes, ftSLInteger},      {ftAutoInc, ftSLInteger},   {ftLargeint, ftSLInteger},
        {ftByte, ftSLInteger},       {ftShortint, ftSLInteger},  {ftFloat, ftSLFloat},
        {ftDate, ftSLDate},          {ftTime, ftSLTime},         {ftDateTime, ftSLDateTime},
        {ftTimeStamp, ftSLDateTime}, {ftBlob, ftSLBlob},         {ftGraphic, ftSLBlob},
        {ftFmtMemo, ftSLBlob},       {ftMemo, ftSLMemo},         {ftWideMemo, ftSLMemo},
        {ftString, ftSLString},      {ftWideString, ftSLString}, {ftFixedChar, ftSLString},
        {ftBoolean, ftSLString},     {ftCurrency, ftSLString},   {ftBCD, ftSLString},
        {ftFMTBcd, ftSLString},      {ftGuid, ftSLString},       {ftVarBytes, ftSLString},
        {ftUnknown, ftSLString},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DataTypeToSL(c.Type), c.Expected) << "data type " << static_cast<int>(c.Type);
}
