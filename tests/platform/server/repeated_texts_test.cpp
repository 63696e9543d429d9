// Texts that repeat down a column share one value; every value still reads as its own bytes.
#include <gtest/gtest.h>

#include <QString>
#include <vector>

#include "server/RepeatedTexts.h"

using namespace kv;

namespace {

struct Column {
    const char *about;
    int rows;
    QByteArray (*text)(int row);
    int expectedMade; // how often the bytes were turned into a value
};

QByteArray site(int row) { return "上海站点" + QByteArray::number(row % 7); }
QByteArray bill(int row) { return "6677" + QByteArray::number(10000000 + row); }
// Distinct at first, then only texts seen before: the table is full by then.
QByteArray distinctThenOld(int row) { return "t" + QByteArray::number(row < 1500 ? row : row % 100); }

class RepeatedTextsTest : public ::testing::TestWithParam<Column> {};

} // namespace

TEST_P(RepeatedTextsTest, EveryValueReadsAsItsBytesAndARepeatedTextIsMadeOnce)
{
    const Column &column = GetParam();
    RepeatedTexts texts;
    int made = 0;
    std::vector<QVariant> values;
    for (int row = 0; row < column.rows; ++row) {
        const QByteArray bytes = column.text(row);
        values.push_back(texts.value(bytes.constData(), bytes.size(), [&] {
            ++made;
            return QVariant(QString::fromUtf8(bytes));
        }));
    }
    EXPECT_EQ(made, column.expectedMade);
    for (int row = 0; row < column.rows; ++row)
        ASSERT_EQ(values[row].toString(), QString::fromUtf8(column.text(row))) << "row " << row;
}

INSTANTIATE_TEST_SUITE_P(
    Columns, RepeatedTextsTest,
    ::testing::Values(Column{"sites", 5000, site, 7},
                      // kept until the table is full, then no longer looked up: one each
                      Column{"waybills", 5000, bill, 5000},
                      // a table filled by distinct texts is dropped before the repeats come
                      Column{"distinct first", 3000, distinctThenOld, 3000}),
    [](const ::testing::TestParamInfo<Column> &info) {
        return std::string(info.param.about) == "sites" ? std::string("Sites")
               : std::string(info.param.about) == "waybills" ? std::string("Waybills")
                                                            : std::string("DistinctFirst");
    });
