#pragma once

#include <QByteArray>
#include <QFlags>
#include <QString>
#include <QVector>

struct pcre2_real_code_8;
struct pcre2_real_compile_context_8;
struct pcre2_real_match_data_8;

namespace kv {

// A thin regular-expression object over PCRE2 (8-bit code units, the subject passed as UTF-8).
// It keeps the compiled pattern until the pattern text or the options change, so a rule that is
// matched against many numbers is compiled once.
class TPerlRegEx {
public:
    enum Option {
        preCaseLess = 0x01,      // PCRE2_CASELESS
        preMultiLine = 0x02,     // PCRE2_MULTILINE
        preSingleLine = 0x04,    // PCRE2_DOTALL
        preExtended = 0x08,      // PCRE2_EXTENDED
        preAnchored = 0x10,      // PCRE2_ANCHORED
        preUnGreedy = 0x20,      // PCRE2_UNGREEDY
        preNoAutoCapture = 0x40, // PCRE2_NO_AUTO_CAPTURE
    };
    Q_DECLARE_FLAGS(Options, Option)

    // Room for this many captured groups (group 0 is the whole match).
    static constexpr int kMaxGroups = 100;

    TPerlRegEx();
    ~TPerlRegEx();
    TPerlRegEx(const TPerlRegEx &) = delete;
    TPerlRegEx &operator=(const TPerlRegEx &) = delete;

    const QString &regEx() const { return m_regEx; }
    // A text different from the current one drops the compiled pattern.
    void setRegEx(const QString &pattern);

    Options options() const { return m_options; }
    // Changed options drop the compiled pattern.
    void setOptions(Options options);

    const QString &subject() const { return m_subject; }
    // Resets the search start to the beginning and the search end to the text's length.
    void setSubject(const QString &subject);

    // Execution flags. notEmpty is on from creation: a match must consume at least one character.
    bool notEmpty = true;
    bool notBol = false;
    bool notEol = false;

    // Compiles when no compiled pattern is held. Raises kv::Error
    // "TPerlRegEx.Compile() - Please specify a regular expression in RegEx first" for an empty
    // pattern and "TPerlRegEx.Compile() - Error in regex at offset N: TEXT" when PCRE2 refuses it.
    void compile();
    bool compiled() const { return m_code != nullptr; }

    // Searches the whole subject from its first character; compiles first when needed.
    bool match();

    // --- the last match. Positions are one-based character positions in the subject; a group
    // that took no part in the match has offset 0 and length 0.
    bool foundMatch() const { return !m_offsets.isEmpty(); }
    int groupCount() const { return m_offsets.isEmpty() ? 0 : int(m_offsets.size()) - 1; }
    int groupOffset(int group) const;
    int groupLength(int group) const;
    QString group(int group) const;
    QString matchedText() const { return group(0); }
    // One-based position where a following search would start.
    int start() const { return m_start; }
    int stop() const { return m_stop; }

private:
    void releaseCode();
    unsigned compileOptions() const;
    unsigned matchOptions() const;

    QString m_regEx;
    Options m_options;
    QString m_subject;
    QByteArray m_subjectUtf8;
    int m_start = 1;
    int m_stop = 0;
    QVector<QPair<int, int>> m_offsets; // one-based offset and length per group
    const unsigned char *m_tables = nullptr;
    pcre2_real_compile_context_8 *m_context = nullptr;
    pcre2_real_code_8 *m_code = nullptr;
    pcre2_real_match_data_8 *m_matchData = nullptr;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(TPerlRegEx::Options)

} // namespace kv
