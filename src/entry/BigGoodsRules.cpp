/*
 * Holds the shared entry rules for big-goods records, applied to a record before it is saved.
 * SiteDirectory indexes the all-sites dataset by name. SignedForLookup finds a waybill's signature
 * site, either one query at a time or from a cache filled in batches. Memo helpers trim and pack
 * sub-waybill numbers. applySiteEntryRules runs the checks in a fixed order, calling
 * applySignedFor first and applySettlementSites mid-way, and returns the first refusal it meets.
 * Fields that earlier steps already set stay set when a later step refuses.
 */
#include "entry/BigGoodsRules.h"
#include "services/SiteLevel.h"
#include "entry/EntryFields.h"

#include "data/ClientDataSet.h"
#include "server/ServerConnection.h"
#include "module/PriceFunction.h"
#include "services/BillCodeRule.h"
#include "services/BillCodeText.h"
#include "util/SqlText.h"
#include "hostapi/HostInterface.h"

namespace kv {

// ---------------------------------------------------------------- sites

SiteDirectory::SiteDirectory(const DataSet &allSites)
{
    const auto col = [&](const char *field) {
        Field *f = allSites.findField(QString::fromLatin1(field));
        return f ? f->index() : -1;
    };
    const int name = col("SITE_NAME");
    // A dataset without a SITE_NAME column leaves the directory empty, so every find returns null.
    if (name < 0)
        return;
    const int type = col("type"), superior = col("SUPERIOR_SITE"), finance = col("SUPERIOR_FINANCE_CENTER");
    // Any other missing column reads as an empty text for every site.
    const auto text = [](const Row &r, int i) { return i < 0 ? QString() : r[i].toString(); };
    m_names = TextIndex(allSites.recordCount());
    m_sites.reserve(allSites.recordCount());
    for (int i = 0; i < allSites.recordCount(); ++i) {
        const Row &r = allSites.rowAt(i);
        const QString n = text(r, name);
        bool added = false;
        // A repeated name is added only once, and the first row with that name wins. find uses the
        // index's number as a position in m_sites, so names must be numbered in the order they
        // were first added.
        m_names.insert(n, &added);
        if (added) {
            Site site{n, text(r, type), text(r, superior), text(r, finance)};
            site.secondLevel = SiteLevel::isSecondLevel(site.type);
            m_sites.append(std::move(site));
        }
    }
    // Superiors are resolved after all names are known, so a superior listed later than its site
    // is still found. A superior not in the list gets whatever find returns for an unknown name.
    for (Site &s : m_sites)
        s.superior = m_names.find(s.superiorSite);
}

const SiteDirectory::Site *SiteDirectory::find(const QString &name) const
{
    const int number = m_names.find(name);
    return number < 0 ? nullptr : &m_sites[number];
}

// ---------------------------------------------------------------- signatures

QString SignedForLookup::singleQuery(const QString &billCode)
{
    return QStringLiteral("select /*+index(t,TAB_SIGN_I)*/ t.RECORD_SITE from tab_sign t where  t.bill_code=") +
           sqlQuote(billCode);
}

QString SignedForLookup::batchQuery(const QStringList &billCodes)
{
    QString sql = QStringLiteral("select /*+index(t,TAB_SIGN_I)*/ t.bill_code, t.RECORD_SITE from tab_sign t "
                                 "where t.bill_code in (");
    appendSqlQuotedList(sql, billCodes);
    return sql + QLatin1Char(')');
}

std::optional<QString> SignedForLookup::recordSite(const QString &billCode)
{
    // Once a prefetch has run, only the cache answers. A code that was not prefetched, or that has
    // no signature, counts as not signed for.
    if (m_prefetched) {
        auto it = m_cache.constFind(billCode);
        if (it == m_cache.constEnd())
            return std::nullopt;
        return *it;
    }
    m_cds.close();
    m_cds.setCommandText(singleQuery(billCode));
    m_cds.open();
    std::optional<QString> site;
    // An empty result means not signed for. Otherwise the first row's RECORD_SITE is taken.
    if (m_cds.recordCount() > 0) {
        m_cds.first();
        site = m_cds.fieldByName(QStringLiteral("RECORD_SITE"))->asString();
    }
    m_cds.close();
    return site;
}

void SignedForLookup::prefetch(const QStringList &billCodes)
{
    m_cache.clear();
    // The codes go in IN lists of at most 999. For example, 2,500 codes make three queries, of
    // 999, 999 and 502 codes.
    constexpr int kBatch = 999;
    for (int start = 0; start < billCodes.size(); start += kBatch) {
        m_cds.close();
        m_cds.setCommandText(batchQuery(billCodes.mid(start, kBatch)));
        m_cds.open();
        Field *code = m_cds.fieldByName(QStringLiteral("bill_code"));
        Field *site = m_cds.fieldByName(QStringLiteral("RECORD_SITE"));
        for (m_cds.first(); !m_cds.eof(); m_cds.next())
            if (!m_cache.contains(code->asString())) // the first signature row, as a single query reads it
                m_cache.insert(code->asString(), site->asString());
        m_cds.close();
    }
    // Only set after every batch has been read.
    m_prefetched = true;
}

void SignedForLookup::clearPrefetch()
{
    // Sends later lookups back to one query per number.
    m_prefetched = false;
    m_cache.clear();
}

// ---------------------------------------------------------------- memo helpers

QString trimmedMemo(const QString &text)
{
    int a = 0, b = int(text.size());
    // Strips whitespace at both ends and keeps blanks inside the text.
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n') || c.isSpace(); };
    while (a < b && blank(text[a]))
        ++a;
    while (b > a && blank(text[b - 1]))
        --b;
    return text.mid(a, b - a);
}

QString joinSubNumbers(const QString &memoText)
{
    QString joined;
    for (const QString &line : billCodeLines(memoText)) {
        const QString t = line.trimmed();
        if (!t.isEmpty())
            joined += t + QLatin1Char(';');
    }
    // Each non-blank line, trimmed, is followed by a semicolon, and one semicolon leads the whole.
    // For example, lines "A" and " B " give ";A;B;". No lines give an empty string.
    return joined.isEmpty() ? QString() : QLatin1Char(';') + joined;
}

QStringList splitSubNumbers(const QString &stored)
{
    QStringList out;
    // Reads the form joinSubNumbers writes. The leading character is dropped, and each piece
    // ending in a semicolon is kept. ";A;B;" gives "A" and "B". Text after the last semicolon is
    // not returned.
    const QString rest = stored.mid(1);
    int start = 0;
    for (int i = 0; i < rest.size(); ++i) {
        if (rest[i] == QLatin1Char(';')) {
            out << rest.mid(start, i - start);
            start = i + 1;
        }
    }
    return out;
}

namespace EntryMarkers {
const char *const kCutOff = "此单已经超过录单时间,不允许录入,请联系中心.";
const char *const kSignedFor = "此件已经签收!无法录入";

bool isMarker(const QString &address)
{
    const QString cut = QString::fromUtf8(kCutOff), signedFor = QString::fromUtf8(kSignedFor);
    // Only exact matches count: either message alone, or the signed-for message followed directly
    // by the cut-off message.
    return address == cut || address == signedFor || address == signedFor + cut;
}
} // namespace EntryMarkers

// ---------------------------------------------------------------- one number, one staged record

std::optional<EntryRefusal> refuseStagedTwice(const DataSet &staged, const QString &caption)
{
    const Field *code = staged.fieldByName(QStringLiteral("BILL_CODE"));
    const QVariant number = code->value();
    // A record being inserted is not yet among the rows, so all rows are compared. Otherwise the
    // current row is left out, so that a record does not match itself.
    const int self = staged.state() == DataSetState::Insert ? -1 : staged.currentRow();
    for (int row = 0; row < staged.recordCount(); ++row) {
        // Values are compared as stored, without trimming.
        if (row != self && staged.valueAt(row, code->index()) == number)
            return EntryRefusal{QStringLiteral("详细：运单%1已经录入，还没有上传，不能重复录入！").arg(code->asString()), caption,
                                EntrySeverity::Warning, EntryFocus::BillCode};
    }
    return std::nullopt;
}

std::optional<QString> renumberedStagedRecord(const DataSet &staged)
{
    // Only an edit can renumber. A new record has no old number.
    if (staged.state() != DataSetState::Edit)
        return std::nullopt;
    const Field *code = staged.fieldByName(QStringLiteral("BILL_CODE"));
    const QString was = valueToText(code->oldValue()).trimmed();
    // Both sides are trimmed, so "A1 " changed to "A1" is no renumbering. "A1" changed to "A2"
    // returns "A1".
    if (was.isEmpty() || was == code->asString().trimmed())
        return std::nullopt;
    return was;
}

// Only a positive fee is reduced. For example, fee 50 with 3 pieces gives 47, while fee 0 stays 0.
double lessPieces(double fee, qlonglong pieces) { return fee > 0 ? fee - double(pieces) : fee; }

// ---------------------------------------------------------------- the before-save routine

void applySignedFor(DataSet &rec, const QString &offline, bool recheck, const SiteDirectory &sites,
                    SignedForLookup *signs)
{
    // Offline work, or a caller with no lookup, skips the signature check entirely.
    if (offline != kOfflineConnected || !signs)
        return;
    const auto f = [&rec](EntryField::Name which) { return entryField(rec, which); };
    std::optional<QString> recordSite;
    try {
        recordSite = signs->recordSite(f(EntryField::BillCode)->asString());
    } catch (const ServerError &e) {
        // Only a failure of the Failed kind during a first check is swallowed. During a recheck,
        // or for any other kind, the error reaches the caller.
        if (recheck || e.kind() != ServerError::Kind::Failed)
            throw;
        return; // staged unchecked; the upload checks it
    }
    // No signature: the record keeps its auditor flag and its dispatch sites.
    if (!recordSite)
        return;
    // The flag is set as soon as a signature exists, even when the signing site is not in the
    // directory and the dispatch sites stay unchanged.
    f(EntryField::RecordAuditor)->setAsString(QStringLiteral("1"));
    // The two levels as the list spells them, exactly: a site of any other type (one that only
    // holds "二级" among other words included) leaves the record's dispatch sites as they are.
    if (const SiteDirectory::Site *s = sites.find(*recordSite)) {
        if (s->type == SiteLevel::kFirstLevel) {
            f(EntryField::DispatchSite)->setAsString(*recordSite);
            f(EntryField::DispatchUnderlingSite)->setAsString(*recordSite);
        } else if (s->type == SiteLevel::kSecondLevel) {
            // A second-level signing site settles under its superior but stays the underlying
            // dispatch site.
            f(EntryField::DispatchSite)->setAsString(s->superiorSite);
            f(EntryField::DispatchUnderlingSite)->setAsString(*recordSite);
        }
    }
}

std::optional<EntryRefusal> applySettlementSites(DataSet &rec, const QString &caption, bool gridHasFocus,
                                                 const SiteDirectory &sites)
{
    const auto f = [&rec](EntryField::Name which) { return entryField(rec, which); };
    const auto refuse = [&caption](const QString &text, EntryFocus focus) {
        return EntryRefusal{text, caption, EntrySeverity::Warning, focus};
    };

    const QString underling = f(EntryField::DispatchUnderlingSite)->asString();
    // A known underlying site decides the settlement dispatch site: its superior when it is
    // second-level, else itself. An unknown one is blanked, and the dispatch site keeps its
    // previous value.
    if (const SiteDirectory::Site *s = sites.find(underling))
        f(EntryField::DispatchSite)->setAsString(s->secondLevel ? s->superiorSite : underling);
    else
        f(EntryField::DispatchUnderlingSite)->setAsString(QString());

    const QString dispatchSite = f(EntryField::DispatchSite)->asString();
    const QString sendSite = f(EntryField::SendSite)->asString();
    // These checks run in order: dispatch site present, sending site present, then the two
    // different. The first that fails is returned.
    if (dispatchSite.isEmpty())
        return refuse(QStringLiteral("详细：必须填目的站点"),
                      gridHasFocus ? EntryFocus::GridDispatchSite : EntryFocus::DeliverySite);
    if (sendSite.isEmpty())
        return refuse(QStringLiteral("详细：寄件站点不能为空！"), gridHasFocus ? EntryFocus::GridBillCode : EntryFocus::BillCode);
    if (sendSite == dispatchSite)
        return refuse(QStringLiteral("详细：寄件站点和目的站点不能是同一个站点！"), EntryFocus::DeliverySite);

    const auto financeCenter = [&](const QString &siteName, EntryField::Name column) {
        // A site that has no finance center settles under its own name. A site that is not in the
        // directory leaves the column as it was, and the column only has to be non-empty.
        if (const SiteDirectory::Site *s = sites.find(siteName))
            f(column)->setAsString(s->financeCenter.trimmed().isEmpty() ? s->name : s->financeCenter);
        return !f(column)->asString().isEmpty();
    };
    const EntryFocus centerFocus = gridHasFocus ? EntryFocus::GridUnderlingSite : EntryFocus::DeliverySite;
    if (!financeCenter(sendSite, EntryField::SendFinanceCenter))
        return refuse(QStringLiteral("详细：寄件财务中心不能为空,请检查站点表中本站点是否维护财务中心"), centerFocus);
    if (!financeCenter(dispatchSite, EntryField::DispatchFinanceCenter))
        return refuse(QStringLiteral("详细：派件财务中心不能为空,请检查站点表中本站点是否维护财务中心"), centerFocus);
    return std::nullopt;
}

std::optional<EntryRefusal> applySiteEntryRules(DataSet &rec, EntryInputs &in, const SiteDirectory &sites,
                                                SignedForLookup *signs, const PriceFunction *price)
{
    const auto f = [&rec](EntryField::Name which) { return entryField(rec, which); };
    const auto refuse = [&in](const QString &text, EntrySeverity severity, EntryFocus focus) {
        return EntryRefusal{text, in.caption, severity, focus};
    };
    const auto warn = EntrySeverity::Warning;
    const auto info = EntrySeverity::Information;

    // 1. Signed-for check, online only.
    applySignedFor(rec, in.offline, in.recheck, sites, signs);

    // 2. The company's waybill-number rule.
    if (!IsCompanyBillCode(f(EntryField::BillCode)->asString(), in.billRule, false))
        return refuse(QStringLiteral("单号规则错误！"), EntrySeverity::Error, EntryFocus::BillCode);

    // 3. Sub-waybill numbers: a consignment of P pieces carries P - 1 of them.
    in.memoText = trimmedMemo(in.memoText);
    // A blank pieces text skips the sub-number count, while whitespace alone fails the
    // whole-number test. For example, 3 pieces with one memo line asks for 3 - 1 - 1 = 1 more
    // number.
    if (!in.piecesText.isEmpty()) {
        // Any text the pieces box shows must be a whole number: a blank is no count of pieces.
        bool whole = false;
        const qlonglong pieces = in.piecesText.trimmed().toLongLong(&whole);
        if (!whole)
            return refuse(notAnIntegerText(in.piecesText), EntrySeverity::Error,
                          EntryFocus::Pieces);
        const qlonglong lines = billCodeLines(in.memoText).size();
        if (lines < pieces - 1)
            return refuse(QStringLiteral("详细：还有%1个子单号没有输入，请输入完毕！").arg(pieces - 1 - lines), info,
                          EntryFocus::Memo);
        if (lines > pieces - 1)
            return refuse(QStringLiteral("详细：输入的子单号总数量大于%1个，请删除多余的子单号！").arg(pieces - 1), info,
                          EntryFocus::Memo);
    }

    // 4.-6. Weight, pieces, delivering site.
    const double weight = f(EntryField::Weight)->asFloat();
    // Written as a negation so that a NaN weight is refused as missing.
    if (!(weight > 0))
        return refuse(QStringLiteral("详细：重量必须填写!"), warn, EntryFocus::Weight);
    // A weight of exactly 30 is refused here. Only weights above 30 pass.
    if (!(weight > 30))
        return refuse(QStringLiteral("详细：重量小于等于30公斤的不允许在这里录入!"), warn, EntryFocus::Weight);
    if (f(EntryField::PieceNumber)->asInteger() < 1)
        return refuse(QStringLiteral("详细：件数必须填写!"), warn, EntryFocus::Pieces);
    if (f(EntryField::DispatchUnderlingSite)->asString().trimmed().isEmpty())
        return refuse(QStringLiteral("详细：目的网点不能为空!"), warn, EntryFocus::DeliverySite);

    // 7. Sending site: a second-level login site sends under the site it belongs to.
    f(EntryField::SendSite)->setAsString(SiteLevel::isSecondLevel(in.loginSiteType) ? in.ownerSite : in.site);

    // 8.-13. Settlement dispatch site, sites present and different, finance centers.
    if (auto refusal = applySettlementSites(rec, in.caption, in.gridHasFocus, sites))
        return refusal;
    const QString dispatchSite = f(EntryField::DispatchSite)->asString();
    const QString sendSite = f(EntryField::SendSite)->asString();

    // 14.-15. Handling fees and blanks.
    f(EntryField::SendPoundage)->setAsFloat(0);
    f(EntryField::DispatchPoundage)->setAsFloat(0);
    if (f(EntryField::Remark)->asString().isEmpty())
        f(EntryField::Remark)->setAsString(QStringLiteral(" "));
    if (f(EntryField::AcceptAddress)->asString().isEmpty())
        f(EntryField::AcceptAddress)->setAsString(QStringLiteral(" "));

    // 16.-17. Fees. The record's own type decides its fee rule; a record that has none takes
    // the type box's text, and keeps it, so the type it was priced by is the type it carries.
    if (!price)
        throw Error(QStringLiteral("详细：没有可用的计价函数，无法计算运费！"));
    f(EntryField::CenterAcceptFee)->setAsFloat(price->fee11(sendSite, dispatchSite, QStringLiteral("物品"), weight,
                                                    QStringLiteral("中心大货费")));
    QString type = f(EntryField::BigGoodsType)->asString().trimmed();
    // The type box is consulted only when the record's own type is blank.
    if (type.isEmpty()) {
        type = in.typeBoxText;
        if (!type.isEmpty())
            f(EntryField::BigGoodsType)->setAsString(type);
    }
    // Any type other than 超重 takes a flat fee of 50. For example, 超长 at 60 kg gives 50, while 超重
    // at 60 kg is refused below, and 超重 at 90 kg is priced.
    if (type != QStringLiteral("超重")) {
        f(EntryField::BigGoodsFee)->setAsFloat(50);
    } else if (weight > 80) {
        f(EntryField::BigGoodsFee)->setAsFloat(price->fee11(sendSite, dispatchSite, QStringLiteral("物品"), weight,
                                                    QStringLiteral("大货费")));
    } else {
        // This refusal carries its own caption instead of in.caption.
        return EntryRefusal{QStringLiteral("重量输入必须大于80kg"), QStringLiteral("提示!"), info, EntryFocus::Weight};
    }

    // 18. Registration.
    f(EntryField::RegisterMan)->setAsString(in.employeeName);
    // The clock dates new records only: correcting a staged record does not re-date its goods.
    if (rec.state() == DataSetState::Insert || f(EntryField::SendDate)->isNull())
        f(EntryField::SendDate)->setAsDateTime(in.sendDate);
    // The registration date is renewed on a first check. A recheck keeps it unless it is missing.
    if (!in.recheck || f(EntryField::RegisterDate)->isNull())
        f(EntryField::RegisterDate)->setAsDateTime(in.now);
    f(EntryField::RegisterSite)->setAsString(in.site);
    return std::nullopt;
}

} // namespace kv
