#include "services/PerlRegEx.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "util/Error.h"

namespace kv {

namespace {

// Number of UTF-16 characters in the first `bytes` bytes of a UTF-8 text.
int charsIn(const QByteArray &utf8, PCRE2_SIZE bytes)
{
    return int(QString::fromUtf8(utf8.constData(), qsizetype(bytes)).size());
}

QString pcreMessage(int code)
{
    PCRE2_UCHAR buffer[256];
    const int n = pcre2_get_error_message(code, buffer, sizeof buffer);
    return n < 0 ? QStringLiteral("error %1").arg(code)
                 : QString::fromUtf8(reinterpret_cast<const char *>(buffer), n);
}

} // namespace

TPerlRegEx::TPerlRegEx()
{
    // The default character tables, built once for this object; every compile uses them.
    m_tables = pcre2_maketables(nullptr);
    m_context = pcre2_compile_context_create(nullptr);
    if (m_context) {
        pcre2_set_character_tables(m_context, m_tables);
        // Any of CR, LF, CR LF and the Unicode line ends counts as a line end for ^, $ and dot.
        pcre2_set_newline(m_context, PCRE2_NEWLINE_ANY);
    }
    m_matchData = pcre2_match_data_create(kMaxGroups, nullptr);
}

TPerlRegEx::~TPerlRegEx()
{
    releaseCode();
    pcre2_match_data_free(m_matchData);
    pcre2_compile_context_free(m_context);
    pcre2_maketables_free(nullptr, m_tables);
}

void TPerlRegEx::releaseCode()
{
    pcre2_code_free(m_code);
    m_code = nullptr;
}

void TPerlRegEx::setRegEx(const QString &pattern)
{
    if (pattern == m_regEx)
        return;
    m_regEx = pattern;
    releaseCode();
}

void TPerlRegEx::setOptions(Options options)
{
    if (options == m_options)
        return;
    m_options = options;
    releaseCode();
}

void TPerlRegEx::setSubject(const QString &subject)
{
    m_subject = subject;
    m_subjectUtf8 = subject.toUtf8();
    m_start = 1;
    m_stop = int(subject.size());
}

unsigned TPerlRegEx::compileOptions() const
{
    // UTF mode: the subject is UTF-8, so a dot or a class stands for a character, not a byte.
    // \d, \w and the case tables stay ASCII as in the default tables (no UCP).
    unsigned o = PCRE2_UTF;
    if (m_options & preCaseLess)
        o |= PCRE2_CASELESS;
    if (m_options & preMultiLine)
        o |= PCRE2_MULTILINE;
    if (m_options & preSingleLine)
        o |= PCRE2_DOTALL;
    if (m_options & preExtended)
        o |= PCRE2_EXTENDED;
    if (m_options & preAnchored)
        o |= PCRE2_ANCHORED;
    if (m_options & preUnGreedy)
        o |= PCRE2_UNGREEDY;
    if (m_options & preNoAutoCapture)
        o |= PCRE2_NO_AUTO_CAPTURE;
    return o;
}

unsigned TPerlRegEx::matchOptions() const
{
    unsigned o = 0;
    if (notEmpty)
        o |= PCRE2_NOTEMPTY;
    if (notBol)
        o |= PCRE2_NOTBOL;
    if (notEol)
        o |= PCRE2_NOTEOL;
    return o;
}

void TPerlRegEx::compile()
{
    if (m_code)
        return;
    if (m_regEx.isEmpty())
        throw Error(QStringLiteral("TPerlRegEx.Compile() - Please specify a regular expression in RegEx first"));
    const QByteArray pattern = m_regEx.toUtf8();
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    m_code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.constData()), PCRE2_SIZE(pattern.size()),
                           compileOptions(), &errorCode, &errorOffset, m_context);
    if (!m_code)
        throw Error(QStringLiteral("TPerlRegEx.Compile() - Error in regex at offset %1: %2")
                        .arg(charsIn(pattern, errorOffset))
                        .arg(pcreMessage(errorCode)));
    // A rule is compiled once and matched against every waybill of a run: machine code for it
    // pays off at once. Where the library cannot make it (no JIT on the platform, or memory
    // refused), matching goes on through the interpreter with the same results.
    pcre2_jit_compile(m_code, PCRE2_JIT_COMPLETE);
}

bool TPerlRegEx::match()
{
    m_offsets.clear();
    compile();
    if (!m_matchData)
        throw Error(QStringLiteral("TPerlRegEx.Match() - out of memory"));
    const int rc = pcre2_match(m_code, reinterpret_cast<PCRE2_SPTR>(m_subjectUtf8.constData()),
                               PCRE2_SIZE(m_subjectUtf8.size()), 0, matchOptions(), m_matchData, nullptr);
    // Zero means a match whose groups did not all fit; the ones that fit are still valid.
    if (rc < 0)
        return false;
    const int groups = rc == 0 ? int(pcre2_get_ovector_count(m_matchData)) : rc;
    const PCRE2_SIZE *ov = pcre2_get_ovector_pointer(m_matchData);
    m_offsets.reserve(groups);
    for (int i = 0; i < groups; ++i) {
        const PCRE2_SIZE from = ov[2 * i], to = ov[2 * i + 1];
        if (from == PCRE2_UNSET) {
            m_offsets.append({0, 0});
            continue;
        }
        const int pos = charsIn(m_subjectUtf8, from);
        m_offsets.append({pos + 1, charsIn(m_subjectUtf8, to) - pos});
    }
    const auto &whole = m_offsets.first();
    m_start = whole.first + whole.second + (whole.second == 0 ? 1 : 0);
    return true;
}

int TPerlRegEx::groupOffset(int group) const
{
    return group >= 0 && group < m_offsets.size() ? m_offsets[group].first : 0;
}

int TPerlRegEx::groupLength(int group) const
{
    return group >= 0 && group < m_offsets.size() ? m_offsets[group].second : 0;
}

QString TPerlRegEx::group(int group) const
{
    const int offset = groupOffset(group);
    return offset > 0 ? m_subject.mid(offset - 1, groupLength(group)) : QString();
}

} // namespace kv
