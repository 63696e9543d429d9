/*
 * These tests exercise DataSet and ClientDataSet in memory. They cover the cursor, field
 * conversions, and the one rule every setter uses to tell a value the field already holds. They
 * also cover event order, dropping a new record that holds only presets, edit and cancel, the
 * change log with delta and cancelUpdates, locate, indexes and filters, bookmarks, and FieldRefs.
 * Most cases build their data with sites(), which merges its change log so each dataset starts
 * with no pending changes. column() reads one field across every row by moving the cursor.
 * ChangeRecorder captures which fields a posted edit hands to the storage layer.
 */
#include <gtest/gtest.h>
#include <functional>
#include <limits>

#include "data/ClientDataSet.h"
#include "data/FieldRefs.h"

using namespace kv;

namespace {

// The field names are mixed in case ("type" in lower case), and callers ask for them in other
// cases, which shows that name lookup ignores case. SEND_DATE is never filled by sites(), so it
// stays null.
FieldDefs siteDefs()
{
    return {{QStringLiteral("SITE_NAME"), FieldType::String, 30},
            {QStringLiteral("SITE_CODE"), FieldType::String, 10},
            {QStringLiteral("type"), FieldType::String, 20},
            {QStringLiteral("WEIGHT"), FieldType::Float},
            {QStringLiteral("SEND_DATE"), FieldType::DateTime}};
}

// A local dataset with the given (name, code, type, weight) rows.
std::unique_ptr<ClientDataSet> sites(std::initializer_list<std::tuple<const char *, const char *, const char *, double>> rows)
{
    auto ds = std::make_unique<ClientDataSet>();
    ds->setObjectName(QStringLiteral("cdsSites"));
    ds->createDataSet(siteDefs());
    for (auto &[name, code, type, weight] : rows) {
        ds->append();
        ds->fieldByName(QStringLiteral("site_name"))->setAsString(QString::fromUtf8(name));
        ds->fieldByName(QStringLiteral("SITE_CODE"))->setAsString(QString::fromUtf8(code));
        ds->fieldByName(QStringLiteral("TYPE"))->setAsString(QString::fromUtf8(type));
        ds->fieldByName(QStringLiteral("weight"))->setAsFloat(weight);
        ds->post();
    }
    // Merging turns the appended rows into rows as read. changeCount then starts at 0, and
    // cancelUpdates returns to exactly these values.
    ds->mergeChangeLog();
    return ds;
}

// The cursor is left at eof afterwards, so callers must reposition it before reading a current
// record.
QStringList column(DataSet &ds, const char *field)
{
    QStringList out;
    for (ds.first(); !ds.eof(); ds.next())
        out << ds.fieldByName(QString::fromLatin1(field))->asString();
    return out;
}

} // namespace

TEST(DataSet, CursorWalksTheRowsAndReportsBofEof)
{
    auto ds = sites({{"A", "1", "一级网点", 1}, {"B", "2", "一级网点", 2}, {"C", "3", "二级网点", 3}});
    EXPECT_EQ(ds->recordCount(), 3);
    ds->first();
    EXPECT_TRUE(ds->bof());
    EXPECT_FALSE(ds->eof());
    EXPECT_EQ(ds->recNo(), 1);
    ds->next();
    ds->next();
    EXPECT_EQ(ds->fieldByName(QStringLiteral("SITE_NAME"))->asString(), QStringLiteral("C"));
    // Stepping past the last row sets eof but stays on that row, so recNo is still 3.
    ds->next();
    EXPECT_TRUE(ds->eof());
    EXPECT_EQ(ds->recNo(), 3);
    ds->prior();
    EXPECT_FALSE(ds->eof());
    EXPECT_EQ(ds->recNo(), 2);
    // last() also reports eof, so a loop testing eof ends at once after it.
    ds->last();
    EXPECT_TRUE(ds->eof());
    EXPECT_EQ(column(*ds, "site_name"), (QStringList{"A", "B", "C"}));

    auto empty = sites({});
    EXPECT_TRUE(empty->isEmpty());
    EXPECT_TRUE(empty->bof() && empty->eof());
    EXPECT_EQ(empty->recNo(), 0);
    // On an empty dataset, fields read as null rather than throwing.
    EXPECT_TRUE(empty->fieldByName(QStringLiteral("SITE_NAME"))->isNull());
}

TEST(DataSet, FieldsConvertAndRefuseBadText)
{
    auto ds = sites({{"A", "1", "x", 30.01}});
    Field *w = ds->fieldByName(QStringLiteral("WEIGHT"));
    EXPECT_EQ(w->asString(), QStringLiteral("30.01"));
    // The float 30.01 reads as the integer 30.
    EXPECT_EQ(w->asInteger(), 30);
    EXPECT_EQ(ds->fieldByName(QStringLiteral("SITE_NAME"))->size(), 30);
    EXPECT_EQ(w->dataType(), FieldType::Float);
    // fieldByName throws on an unknown name, while findField returns nullptr for it.
    EXPECT_THROW(ds->fieldByName(QStringLiteral("NOPE")), Error);
    EXPECT_EQ(ds->findField(QStringLiteral("nope")), nullptr);

    // Writes in browse state are refused; edit() must come first.
    EXPECT_THROW(w->setAsFloat(1), Error) << "writing in browse state must be refused";
    ds->edit();
    EXPECT_THROW(w->setAsString(QStringLiteral("12kg")), Error);
    // Text that does not parse is refused, but empty text is accepted and makes the field null.
    w->setAsString(QString());
    EXPECT_TRUE(w->isNull());
    ds->fieldByName(QStringLiteral("SEND_DATE"))->setAsString(QStringLiteral("2026-12-12 08:30:00"));
    EXPECT_EQ(ds->fieldByName(QStringLiteral("SEND_DATE"))->asDateTime(),
              QDateTime(QDate(2026, 12, 12), QTime(8, 30)));
    // oldValue keeps the value from when the edit began, through every write after it.
    EXPECT_EQ(w->oldValue().toDouble(), 30.01);
    ds->cancel();
    EXPECT_EQ(w->asFloat(), 30.01);

    // Whole numbers read as text the way the generic conversion writes them.
    for (const qlonglong n : {qlonglong(0), qlonglong(-42), qlonglong(1), std::numeric_limits<qlonglong>::max(),
                              std::numeric_limits<qlonglong>::min()})
        EXPECT_EQ(valueToText(QVariant(n)), QVariant(n).toString()) << n;
}

TEST(DataSet, NumbersAreStoredInTheFormOfTheFieldTheyAreWrittenTo)
{
    ClientDataSet ds;
    ds.createDataSet({{QStringLiteral("PIECES"), FieldType::Integer},
                      {QStringLiteral("WEIGHT"), FieldType::Float},
                      {QStringLiteral("NOTE"), FieldType::String, 10}});
    Field *pieces = ds.field(0), *weight = ds.field(1), *note = ds.field(2);
    ds.append();
    EXPECT_TRUE(weight->isNull());
    // The value is stored as a Double even for 0, so a written zero is not null.
    weight->setAsFloat(0); // a null is not the zero it would read as
    EXPECT_FALSE(weight->isNull());
    EXPECT_EQ(typeIdOf(weight->value()), QMetaType::Double);

    // Each write below crosses kinds: the value takes the form of the field.
    const struct {
        Field *field;
        std::function<void()> write;
        int stored;
        QString text;
    } cases[] = {
        {pieces, [&] { pieces->setAsFloat(4.0); }, QMetaType::LongLong, QStringLiteral("4")},
        {weight, [&] { weight->setAsInteger(7); }, QMetaType::Double, QStringLiteral("7")},
        {note, [&] { note->setAsInteger(12); }, QMetaType::QString, QStringLiteral("12")},
        {note, [&] { note->setAsFloat(2.5); }, QMetaType::QString, QStringLiteral("2.5")},
    };
    for (const auto &c : cases) {
        c.write();
        EXPECT_EQ(typeIdOf(c.field->value()), c.stored) << c.text.toStdString();
        EXPECT_EQ(c.field->asString(), c.text);
    }
    ds.post();
    ds.mergeChangeLog();

    // The numbers a record holds, written again, leave it as read.
    ds.edit();
    // Writing 4 and 7 over the held 4 and 7.0 leaves the record as read. The next edit's oldValue
    // is therefore 7.0, and cancelUpdates returns to the merged 4 and 7.0.
    pieces->setAsInteger(4);
    weight->setAsFloat(7);
    ds.post();
    ds.edit();
    weight->setAsFloat(7.5);
    EXPECT_EQ(weight->oldValue().toDouble(), 7.0);
    ds.post();
    ds.cancelUpdates();
    EXPECT_EQ(pieces->asInteger(), 4);
    EXPECT_EQ(weight->asFloat(), 7.0);
}

TEST(DataSet, EventsFireInOrderAndAbortKeepsTheRecordInEdit)
{
    auto ds = sites({{"A", "1", "x", 1}});
    QStringList log;
    // A weight of 30 or less aborts the post without a message.
    ds->beforePost = [&](DataSet &d) {
        log << "beforePost";
        if (d.fieldByName(QStringLiteral("WEIGHT"))->asFloat() <= 30)
            abortSilently();
    };
    ds->afterPost = [&](DataSet &) { log << "afterPost"; };
    ds->afterInsert = [&](DataSet &) { log << "afterInsert"; };
    ds->afterScroll = [&](DataSet &) { log << "afterScroll"; };
    ds->afterCancel = [&](DataSet &) { log << "afterCancel"; };
    ds->beforeDelete = [&](DataSet &) { log << "beforeDelete"; };

    ds->append();
    ds->fieldByName(QStringLiteral("SITE_NAME"))->setAsString(QStringLiteral("B"));
    ds->fieldByName(QStringLiteral("WEIGHT"))->setAsFloat(30);
    // abortSilently surfaces as an Abort exception. The record stays in Insert with its values,
    // and recordCount still excludes the unposted row.
    EXPECT_THROW(ds->post(), Abort);
    EXPECT_EQ(ds->state(), DataSetState::Insert);
    EXPECT_EQ(ds->fieldByName(QStringLiteral("SITE_NAME"))->asString(), QStringLiteral("B"));
    EXPECT_EQ(ds->recordCount(), 1);

    ds->fieldByName(QStringLiteral("WEIGHT"))->setAsFloat(30.5);
    ds->post();
    EXPECT_EQ(ds->state(), DataSetState::Browse);
    EXPECT_EQ(ds->recordCount(), 2);
    EXPECT_EQ(ds->changeCount(), 1);

    ds->first();
    ds->deleteRecord();
    // Traced, the events run as follows. append fires afterInsert then afterScroll. The aborted
    // post fires beforePost only. The good post fires beforePost then afterPost, and no scroll.
    // first() fires afterScroll. deleteRecord fires beforeDelete then afterScroll.
    EXPECT_EQ((QStringList{"afterInsert", "afterScroll", "beforePost", "beforePost", "afterPost",
                           "afterScroll", "beforeDelete", "afterScroll"}),
              log);

    // An untouched insert is cancelled, not posted, when the cursor moves on.
    log.clear();
    ds->append();
    // Moving the cursor off an untouched insert cancels it: afterCancel fires, beforePost does
    // not, and the count stays at 1.
    ds->first();
    EXPECT_EQ(ds->recordCount(), 1);
    EXPECT_TRUE(log.contains("afterCancel"));
    EXPECT_FALSE(log.contains("beforePost"));
}

// Leaving a new record that holds nothing but what its handlers preset (or blanks where text
// was typed and erased) drops it without a post; anything entered beyond that is posted.
TEST(DataSet, LeavingANewRecordHoldingOnlyItsPresetsDropsIt)
{
    auto ds = sites({{"A", "1", "x", 1}});
    int posts = 0;
    ds->beforePost = [&](DataSet &) { ++posts; };
    // Values set by onNewRecord and afterInsert both count as presets, not as entry.
    ds->onNewRecord = [](DataSet &d) { d.fieldByName(QStringLiteral("type"))->setAsString(QStringLiteral("一级网点")); };
    ds->afterInsert = [](DataSet &d) { d.fieldByName(QStringLiteral("SITE_CODE"))->setAsString(QStringLiteral("021")); };
    Field *name = ds->fieldByName(QStringLiteral("SITE_NAME"));

    const struct {
        const char *what;
        std::function<void()> typing;
        bool posted;
    } cases[] = {
        {"presets alone", [] {}, false},
        {"a name typed and erased", [&] { name->setAsString(QStringLiteral("B")); name->setAsString(QString()); }, false},
        {"blanks typed", [&] { name->setAsString(QStringLiteral("  ")); }, false},
        {"a preset written again as it was", [&] { ds->fieldByName(QStringLiteral("SITE_CODE"))->setAsString(QStringLiteral("021")); }, false},
        {"a preset changed", [&] { ds->fieldByName(QStringLiteral("SITE_CODE"))->setAsString(QStringLiteral("022")); }, true},
        {"a name typed", [&] { name->setAsString(QStringLiteral("B")); }, true},
    };
    // Each case appends, runs its typing, then moves the cursor with first(). A post happens, and
    // the count grows by one, only when a field ends up differing from its preset other than by
    // blanks. Retyping "021" therefore drops the record, while "022" posts it.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const int before = ds->recordCount();
        posts = 0;
        ds->append();
        // Right after append, the handler-written values do not count as entered.
        EXPECT_TRUE(ds->holdsOnlyPresets());
        c.typing();
        ds->first();
        EXPECT_EQ(ds->state(), DataSetState::Browse);
        EXPECT_EQ(posts, c.posted ? 1 : 0);
        EXPECT_EQ(ds->recordCount(), before + (c.posted ? 1 : 0));
    }
    // An explicit post still posts what the record holds.
    posts = 0;
    // An explicit post ignores the presets rule and posts even a presets-only record.
    ds->append();
    ds->post();
    EXPECT_EQ(posts, 1);
}

TEST(ClientDataSet, AnEditIsWrittenInPlaceAndACancelOrARefusedPostPutsBackExactlyWhatItReplaced)
{
    auto ds = sites({{"A", "1", "x", 1}, {"B", "2", "y", 2}});
    Field *name = ds->fieldByName(QStringLiteral("SITE_NAME"));
    Field *weight = ds->fieldByName(QStringLiteral("WEIGHT"));
    Field *date = ds->fieldByName(QStringLiteral("SEND_DATE"));
    ClientDataSet snapshot;
    // The snapshot is taken before any edit, and later checks show the edits never reach it.
    snapshot.copyDataFrom(*ds);

    // A cancelled edit: every field written, one twice and one from a null, goes back as it was.
    ds->first();
    ds->edit();
    name->setAsString(QStringLiteral("A1"));
    name->setAsString(QStringLiteral("A2"));
    weight->setAsFloat(5);
    date->setAsString(QStringLiteral("2026-12-12 08:30:00"));
    EXPECT_EQ(name->oldValue().toString(), QStringLiteral("A")) << "the value when the edit began";
    // valueAt reads the row with the edit already written in place, which is what a grid shows.
    EXPECT_EQ(valueToText(ds->valueAt(0, name->index())), QStringLiteral("A2")) << "the grid sees the edit";
    EXPECT_EQ(column(snapshot, "SITE_NAME"), (QStringList{"A", "B"})) << "a snapshot keeps what it had";
    ds->cancel();
    EXPECT_EQ(name->asString(), QStringLiteral("A"));
    EXPECT_EQ(weight->asFloat(), 1.0);
    // The date was null before the edit, so cancel restores a null rather than an empty value.
    EXPECT_TRUE(date->isNull());
    EXPECT_EQ(ds->changeCount(), 0);

    // A post the dataset refuses leaves the record in edit with what was written; a cancel
    // then puts back what was read.
    ds->setCanModify(false);
    ds->edit();
    weight->setAsFloat(9);
    EXPECT_THROW(ds->post(), Error);
    EXPECT_EQ(ds->state(), DataSetState::Edit);
    EXPECT_EQ(weight->asFloat(), 9.0);
    ds->cancel();
    EXPECT_EQ(weight->asFloat(), 1.0);
    ds->setCanModify(true);

    // A posted edit logs only the fields it changed: a field written back to its value is not one.
    ds->edit();
    // The name is changed and then changed back, so only the weight is logged. cancelUpdates then
    // returns both columns to the values read.
    name->setAsString(QStringLiteral("tmp"));
    name->setAsString(QStringLiteral("A"));
    weight->setAsFloat(3);
    ds->post();
    ds->cancelUpdates();
    EXPECT_EQ(column(*ds, "SITE_NAME"), (QStringList{"A", "B"}));
    EXPECT_EQ(column(*ds, "WEIGHT"), (QStringList{"1", "2"}));
    EXPECT_EQ(column(snapshot, "WEIGHT"), (QStringList{"1", "2"}));
}

namespace {

// A dataset that keeps what each posted edit replaced, as a storage layer would receive it.
class ChangeRecorder : public DataSet {
public:
    // open() runs in the constructor, so doOpen has supplied siteDefs and the single row before
    // any test code touches the fields.
    explicit ChangeRecorder(Row row) : m_row(std::move(row)) { open(); }
    QList<int> lastChanged;

protected:
    void doOpen(FieldDefs &defs, QVector<Row> &rows) override
    {
        defs = siteDefs();
        rows = {m_row};
    }
    // lastChanged is cleared on each call, so it lists the field indexes of the latest post only.
    // An empty list means nothing was handed over to save.
    void doUpdate(int, const Row &, const FieldChanges &changes) override
    {
        lastChanged.clear();
        for (const FieldChange &c : changes)
            lastChanged << c.field;
    }

private:
    Row m_row;
};

} // namespace

// Every setter goes through one rule: a value the field holds already, in the same stored form,
// is not written again (the storage layer is handed nothing to save for it); anything else is.
TEST(DataSet, EverySetterTellsTheValueAFieldHoldsAlreadyByOneRule)
{
    const QDateTime sent(QDate(2026, 12, 12), QTime(8, 30));
    // Name holds a null text, Code holds "1", Type holds "x", Weight holds 2.5, and Date holds the
    // local time sent.
    const Row held{QVariant(QString()), QVariant(QStringLiteral("1")), QVariant(QStringLiteral("x")),
                   QVariant(2.5), QVariant(sent)};
    enum { Name, Code, Type, Weight, Date };
    struct Case {
        const char *what;
        std::function<void(DataSet &)> set;
        bool written;
    };
    const auto field = [](DataSet &ds, int i) { return ds.field(i); };
    // Several cases count as written. setAsInteger(2) over 2.5 is a different number. clear()
    // replaces a number with a null. sent.toUTC() is the same instant with a different time spec,
    // and a different stored form is enough. Two cases count as not written. Empty text over a
    // null text counts as held. setAsInteger(1) into the text field stores the text "1", which is
    // held already.
    const std::vector<Case> cases{
        {"the text held", [&](DataSet &ds) { field(ds, Code)->setAsString(QStringLiteral("1")); }, false},
        {"the text held, as a value", [&](DataSet &ds) { field(ds, Code)->setValue(QStringLiteral("1")); }, false},
        {"an empty text over a null text", [&](DataSet &ds) { field(ds, Name)->setAsString(QStringLiteral("")); }, false},
        {"another text", [&](DataSet &ds) { field(ds, Code)->setAsString(QStringLiteral("2")); }, true},
        {"the number held", [&](DataSet &ds) { field(ds, Weight)->setAsFloat(2.5); }, false},
        {"the number held, as text", [&](DataSet &ds) { field(ds, Weight)->setAsString(QStringLiteral("2.5")); }, false},
        {"the number held, as an integer", [&](DataSet &ds) { field(ds, Weight)->setAsInteger(2); }, true},
        {"a null over a number", [&](DataSet &ds) { field(ds, Weight)->clear(); }, true},
        {"the date held", [&](DataSet &ds) { field(ds, Date)->setAsDateTime(sent); }, false},
        {"the date held, as text", [&](DataSet &ds) { field(ds, Date)->setAsString(QStringLiteral("2026-12-12 08:30:00")); }, false},
        {"the same instant in another time representation",
         [&](DataSet &ds) { field(ds, Date)->setAsDateTime(sent.toUTC()); }, true},
        {"a number into a text field, as the text held",
         [&](DataSet &ds) { field(ds, Code)->setAsInteger(1); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ChangeRecorder ds(held);
        ds.edit();
        c.set(ds);
        // modified() is true after any setter call, even when nothing is handed to the store.
        EXPECT_TRUE(ds.modified()) << "a field set counts as set either way";
        ds.post();
        EXPECT_EQ(!ds.lastChanged.isEmpty(), c.written);
    }
}

// Readers of rows see an edit in progress; a snapshot takes the records as posted.
TEST(ClientDataSet, ASnapshotOfADatasetInEditTakesTheRecordAsPosted)
{
    auto ds = sites({{"A", "1", "x", 1}, {"B", "2", "y", 2}});
    ds->last();
    ds->edit();
    ds->fieldByName(QStringLiteral("SITE_NAME"))->setAsString(QStringLiteral("typed"));
    // rowAt shows the edit in progress, while postedRow still gives the posted value. copyDataFrom
    // copies the posted values.
    EXPECT_EQ(ds->rowAt(1)[0].toString(), QStringLiteral("typed"));
    EXPECT_EQ(ds->postedRow(1)[0].toString(), QStringLiteral("B"));
    ClientDataSet snapshot;
    snapshot.copyDataFrom(*ds);
    EXPECT_EQ(column(snapshot, "SITE_NAME"), (QStringList{"A", "B"}));
    ds->post();
    snapshot.copyDataFrom(*ds);
    EXPECT_EQ(column(snapshot, "SITE_NAME"), (QStringList{"A", "typed"}));
}

TEST(DataSet, AppendWhileEditingPostsTheCurrentRecordFirst)
{
    auto ds = sites({});
    ds->append();
    ds->fieldByName(QStringLiteral("SITE_NAME"))->setAsString(QStringLiteral("A"));
    // The record being inserted is posted before the new insert starts. recordCount then counts
    // only the posted row, not the new one.
    ds->append(); // the clerk's Enter in the last box: save this one, start the next
    EXPECT_EQ(ds->state(), DataSetState::Insert);
    EXPECT_EQ(ds->recordCount(), 1);
    ds->cancel();
    EXPECT_EQ(column(*ds, "SITE_NAME"), QStringList{"A"});
}

TEST(DataSet, LocateExactCaseInsensitivePartialAndSeveralFields)
{
    // Two names differ only in case, so a case-insensitive search finds the first of them, code
    // 571.
    auto ds = sites({{"Hangzhou", "571", "一级网点", 1}, {"hangzhou", "572", "二级网点", 2},
                     {"Huai'an", "517", "一级网点", 3}});
    struct Case {
        QString fields;
        QVariantList values;
        LocateOptions options;
        bool found;
        QString code;
    } cases[] = {
        {"SITE_NAME", {"hangzhou"}, {}, true, "572"},
        {"site_name", {"HANGZHOU"}, LocateOption::CaseInsensitive, true, "571"},
        {"SITE_NAME", {"HANGZHOU"}, {}, false, {}},
        {"SITE_NAME", {"Huai"}, LocateOption::PartialKey, true, "517"},
        {"SITE_NAME", {"Huai"}, {}, false, {}},
        {"SITE_NAME;type", {"hangzhou", "二级网点"}, {}, true, "572"},
        {"SITE_NAME;type", {"Hangzhou", "二级网点"}, {}, false, {}},
        {"WEIGHT", {3}, {}, true, "517"},
    };
    for (const Case &c : cases) {
        ds->first();
        EXPECT_EQ(ds->locate(c.fields, c.values, c.options), c.found) << c.fields.toStdString();
        if (c.found) {
            EXPECT_EQ(ds->fieldByName(QStringLiteral("SITE_CODE"))->asString(), c.code) << c.fields.toStdString();
        }
    }

    // The index follows changes to the rows.
    ds->first();
    ds->edit();
    ds->fieldByName(QStringLiteral("SITE_NAME"))->setAsString(QStringLiteral("Ningbo"));
    ds->post();
    EXPECT_TRUE(ds->locate(QStringLiteral("SITE_NAME"), QStringLiteral("Ningbo")));
    EXPECT_EQ(ds->fieldByName(QStringLiteral("SITE_CODE"))->asString(), QStringLiteral("571"));
    ds->deleteRecord();
    EXPECT_FALSE(ds->locate(QStringLiteral("SITE_NAME"), QStringLiteral("Ningbo")));
}

TEST(DataSet, DisabledControlsSilenceNotificationsButNotEvents)
{
    auto ds = sites({{"A", "1", "x", 1}, {"B", "2", "x", 2}});
    int scrolls = 0, notices = 0, resets = 0;
    ds->afterScroll = [&](DataSet &) { ++scrolls; };
    QObject::connect(ds.get(), &DataSet::currentChanged, [&] { ++notices; });
    QObject::connect(ds.get(), &DataSet::rowsReset, [&] { ++resets; });
    // While controls are disabled, afterScroll still fires on each move, but currentChanged is
    // held back. Re-enabling then emits one currentChanged and one rowsReset.
    ds->disableControls();
    ds->first();
    ds->next();
    EXPECT_EQ(scrolls, 2);
    EXPECT_EQ(notices, 0);
    ds->enableControls();
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(resets, 1);
}

TEST(ClientDataSet, IndexesSortByMarkedFieldsAndFilterTextApplies)
{
    auto ds = sites({{"B", "2", "一级网点", 5}, {"A", "1", "二级网点", 5}, {"C", "3", "一级网点", 9},
                     {"a", "4", "一级网点", 1}});
    // The third entry lists the descending fields. WEIGHT is therefore sorted high to low, with
    // ties broken by SITE_NAME ascending: C at 9, then A and B at 5, then a at 1.
    ds->addIndex({QStringLiteral("SortIndexEh"), QStringLiteral("WEIGHT;SITE_NAME"), QStringLiteral("WEIGHT"), {}});
    ds->setIndexName(QStringLiteral("SortIndexEh"));
    EXPECT_EQ(column(*ds, "SITE_NAME"), (QStringList{"C", "A", "B", "a"}));
    // Index names compare without case, so this duplicate name throws.
    EXPECT_THROW(ds->addIndex({QStringLiteral("sortindexeh"), QStringLiteral("WEIGHT"), {}, {}}), Error);

    // A new row takes its place in the index order.
    ds->append();
    ds->fieldByName(QStringLiteral("SITE_NAME"))->setAsString(QStringLiteral("Z"));
    ds->fieldByName(QStringLiteral("WEIGHT"))->setAsFloat(7);
    ds->post();
    // Z, with weight 7, is posted straight into index order between C and A.
    EXPECT_EQ(column(*ds, "SITE_NAME"), (QStringList{"C", "Z", "A", "B", "a"}));

    ds->deleteIndex(QStringLiteral("SortIndexEh"));
    EXPECT_EQ(ds->indexName(), QString());
    // Without an index, rows return to insertion order with Z last, and indexName becomes empty.
    EXPECT_EQ(column(*ds, "SITE_NAME"), (QStringList{"B", "A", "C", "a", "Z"}));

    ds->setFilter(QStringLiteral("WEIGHT > 4 and type = '一级网点'"));
    ds->setFiltered(true);
    EXPECT_EQ(column(*ds, "SITE_NAME"), (QStringList{"B", "C"})) << "Z has no type, so it cannot equal one";
    ds->setFilter(QStringLiteral("1=1"));
    // Changing the filter while filtering is on applies at once. A malformed filter throws when it
    // is set.
    EXPECT_EQ(ds->recordCount(), 5);
    EXPECT_THROW(ds->setFilter(QStringLiteral("WEIGHT >")), Error);
}

TEST(ClientDataSet, CopyIsASnapshotAndDeltaCarriesStatuses)
{
    auto source = sites({{"A", "1", "x", 1}, {"B", "2", "x", 2}, {"C", "3", "x", 3}});
    ClientDataSet copy;
    copy.copyDataFrom(*source);
    source->first();
    source->edit();
    source->fieldByName(QStringLiteral("SITE_NAME"))->setAsString(QStringLiteral("changed"));
    source->post();
    EXPECT_EQ(column(copy, "SITE_NAME"), (QStringList{"A", "B", "C"}));
    // The copy takes the data as read, with no pending changes, and later posts to the source do
    // not reach it.
    EXPECT_EQ(copy.changeCount(), 0);

    // Modify A twice, delete B, insert D.
    copy.first();
    copy.edit();
    copy.fieldByName(QStringLiteral("WEIGHT"))->setAsFloat(10);
    copy.post();
    copy.edit();
    copy.fieldByName(QStringLiteral("WEIGHT"))->setAsFloat(11);
    copy.post();
    copy.next();
    copy.deleteRecord();
    copy.append();
    copy.fieldByName(QStringLiteral("SITE_NAME"))->setAsString(QStringLiteral("D"));
    copy.post();
    // A is modified twice but counts once, so the three changes are one modify, one delete and one
    // insert.
    EXPECT_EQ(copy.changeCount(), 3);

    auto delta = copy.delta();
    QList<UpdateStatus> statuses;
    QStringList names;
    for (delta->first(); !delta->eof(); delta->next()) {
        statuses << delta->updateStatus();
        names << delta->fieldByName(QStringLiteral("SITE_NAME"))->asString();
    }
    // The delta lists the changes in that order, each with its update status.
    EXPECT_EQ(statuses, (QList<UpdateStatus>{UpdateStatus::Modified, UpdateStatus::Deleted, UpdateStatus::Inserted}));
    EXPECT_EQ(names, (QStringList{"A", "B", "D"}));

    copy.cancelUpdates();
    EXPECT_EQ(copy.changeCount(), 0);
    EXPECT_EQ(column(copy, "SITE_NAME"), (QStringList{"A", "B", "C"}));
    copy.first();
    EXPECT_EQ(copy.fieldByName(QStringLiteral("WEIGHT"))->asFloat(), 1.0);
}

// The log keeps only the read values of changed fields: edits of different fields over several
// posts, a field changed and changed back, and a modified record then deleted must still give
// the records exactly as read, to the delta and to a cancel.
TEST(ClientDataSet, TheLogGivesBackRecordsAsReadAfterEditsOfDifferentFields)
{
    auto ds = sites({{"A", "1", "x", 1}, {"B", "2", "y", 2}, {"C", "3", "z", 3}});
    const auto editFirst = [&](const char *field, const QVariant &value) {
        ds->first();
        ds->edit();
        ds->fieldByName(QString::fromLatin1(field))->setValue(value);
        ds->post();
    };
    editFirst("WEIGHT", 10.0);
    editFirst("SITE_NAME", QStringLiteral("A2"));
    editFirst("WEIGHT", 11.0);
    editFirst("type", QStringLiteral("w"));
    // Writing type back to the value read leaves no change for that field.
    editFirst("type", QStringLiteral("x")); // back to the value read
    ds->next();
    ds->edit();
    ds->fieldByName(QStringLiteral("SITE_CODE"))->setAsString(QStringLiteral("22"));
    ds->post();
    // B was modified before it was deleted. The delta must still give B's values as read, so its
    // code reads "2" and not "22".
    ds->deleteRecord(); // B, modified first
    // With B gone, first() then next() lands on C.
    ds->first();
    ds->next();
    ds->deleteRecord(); // C, never modified
    ASSERT_EQ(ds->changeCount(), 3);

    auto delta = ds->delta();
    ASSERT_EQ(delta->recordCount(), 3);
    const auto row = [&](int i) {
        QStringList out;
        for (const QVariant &v : delta->rowAt(i))
            out << valueToText(v);
        return out;
    };
    // SEND_DATE was never set, so its null reads as empty text.
    EXPECT_EQ(row(0), (QStringList{"A2", "1", "x", "11", ""})); // modified: the current values
    EXPECT_EQ(row(1), (QStringList{"B", "2", "y", "2", ""}));   // deleted: the values read
    EXPECT_EQ(row(2), (QStringList{"C", "3", "z", "3", ""}));

    ds->cancelUpdates();
    EXPECT_EQ(ds->changeCount(), 0);
    EXPECT_EQ(column(*ds, "SITE_NAME"), (QStringList{"A", "B", "C"}));
    EXPECT_EQ(column(*ds, "SITE_CODE"), (QStringList{"1", "2", "3"}));
    EXPECT_EQ(column(*ds, "WEIGHT"), (QStringList{"1", "2", "3"}));
    EXPECT_EQ(column(*ds, "type"), (QStringList{"x", "y", "z"}));
}

TEST(ClientDataSet, ABatchLogOfThousandsOfRecordsGivesBackEveryValueAsReadLogAfterLog)
{
    // A batch that changes two fields of 1,500 records keeps 3,000 values read: more than one
    // chunk of the log's store, which the next log of the process takes over once this one is
    // cancelled.
    constexpr int kRows = 1500;
    auto ds = std::make_unique<ClientDataSet>();
    ds->createDataSet(siteDefs());
    for (int i = 0; i < kRows; ++i) {
        ds->append();
        ds->field(0)->setAsString(QStringLiteral("网点%1").arg(i));
        ds->field(3)->setAsFloat(i);
        ds->post();
    }
    ds->mergeChangeLog();
    const auto postAll = [&](const QString &prefix) {
        int i = 0;
        for (ds->first(); !ds->eof(); ds->next(), ++i) {
            ds->edit();
            ds->field(0)->setAsString(prefix + QString::number(i));
            ds->field(3)->setAsFloat(i + 0.5);
            ds->post();
        }
    };
    for (int round = 0; round < 2; ++round) {
        postAll(QStringLiteral("改"));
        postAll(QStringLiteral("再改")); // a second change keeps the values first read
        // Each record counts once, however many times it is posted.
        ASSERT_EQ(ds->changeCount(), kRows);
        ds->cancelUpdates();
        int i = 0;
        for (ds->first(); !ds->eof(); ds->next(), ++i) {
            // The second round runs after the first round's log was cancelled, so every value read
            // must come back in that round too.
            ASSERT_EQ(ds->field(0)->asString(), QStringLiteral("网点%1").arg(i)) << "round " << round;
            ASSERT_EQ(ds->field(3)->asFloat(), double(i)) << "round " << round;
        }
    }
    postAll(QStringLiteral("改"));
    auto delta = ds->delta();
    ASSERT_EQ(delta->recordCount(), kRows);
    // The delta gives modified rows with their current values.
    EXPECT_EQ(delta->rowAt(kRows - 1)[0].toString(), QStringLiteral("改%1").arg(kRows - 1));
}

TEST(ClientDataSet, DeletingAnInsertedRowLeavesNothingToSend)
{
    auto ds = sites({{"A", "1", "x", 1}});
    ds->append();
    ds->fieldByName(QStringLiteral("SITE_NAME"))->setAsString(QStringLiteral("B"));
    ds->post();
    ds->deleteRecord();
    // An insert that is later deleted cancels out and leaves no change.
    EXPECT_EQ(ds->changeCount(), 0);
    ds->setCanDelete(false);
    // With deletion disabled, deleteRecord throws Error and the row stays.
    EXPECT_THROW(ds->deleteRecord(), Error);
    EXPECT_EQ(ds->recordCount(), 1);
}

TEST(DataSet, BookmarksNameRecordsAcrossReSortsAndRefuseDeletedOnes)
{
    auto ds = sites({{"甲", "1", "一级网点", 30}, {"乙", "2", "一级网点", 10}, {"丙", "3", "二级网点", 20}});
    // Sorting by weight ascending puts the rows in weights 10, 20, 30 order, and the bookmarks are
    // taken in that order.
    ds->setIndexFieldNames(QStringLiteral("WEIGHT"));
    const QVector<DataSet::Bookmark> order = ds->viewBookmarks();
    ASSERT_EQ(order.size(), 3);
    // Editing the weights re-sorts the view; each bookmark still finds its own record.
    QStringList visited;
    for (DataSet::Bookmark b : order) {
        ASSERT_TRUE(ds->gotoBookmark(b));
        visited << ds->fieldByName(QStringLiteral("SITE_NAME"))->asString();
        ds->edit();
        // Each weight becomes 100 minus itself, giving 90, 80 and 70. The view re-sorts after
        // every post, so the final order is the reverse.
        ds->fieldByName(QStringLiteral("WEIGHT"))->setAsFloat(100 - ds->fieldByName(QStringLiteral("WEIGHT"))->asFloat());
        ds->post();
        EXPECT_EQ(ds->bookmark(), b) << "the posted record stays current";
    }
    EXPECT_EQ(visited, (QStringList{QStringLiteral("乙"), QStringLiteral("丙"), QStringLiteral("甲")}));
    EXPECT_EQ(column(*ds, "SITE_NAME"), (QStringList{QStringLiteral("甲"), QStringLiteral("丙"), QStringLiteral("乙")}));

    ASSERT_TRUE(ds->gotoBookmark(order[1]));
    ds->deleteRecord();
    // The bookmark of the deleted record is refused, while the others still resolve.
    EXPECT_FALSE(ds->gotoBookmark(order[1]));
    EXPECT_TRUE(ds->gotoBookmark(order[0]));
}

TEST(FieldRefs, FollowTheFieldsOfEachOpeningAndRefuseAMissingNameWhenAskedFor)
{
    auto a = sites({{"网点A", "1", "一级网点", 1.0}});
    // Names are resolved against each dataset when asked for. A missing name throws only when its
    // own index is requested, or when bind checks all of them.
    FieldRefs refs({QStringLiteral("WEIGHT"), QStringLiteral("NO_SUCH_FIELD")});
    EXPECT_EQ(refs.field(*a, 0), a->fieldByName(QStringLiteral("weight")));
    EXPECT_THROW(refs.field(*a, 1), Error);
    EXPECT_THROW(refs.bind(*a), Error);

    // Opened again with other fields, the same name is another field.
    a->close();
    a->createDataSet({{QStringLiteral("X"), FieldType::String, 5}, {QStringLiteral("WEIGHT"), FieldType::Float}});
    // After the dataset is recreated with a new layout, the same name resolves to the field's new
    // index, 1.
    EXPECT_EQ(refs.field(*a, 0)->index(), 1);
    // Another dataset gets its own fields.
    auto b = sites({});
    EXPECT_EQ(refs.field(*b, 0), b->fieldByName(QStringLiteral("WEIGHT")));

    FieldRefs whole({QStringLiteral("SITE_CODE")});
    whole.bind(*b);
    // After bind, indexing gives the field bound for that name.
    EXPECT_EQ(whole[0], b->fieldByName(QStringLiteral("site_code")));
}
