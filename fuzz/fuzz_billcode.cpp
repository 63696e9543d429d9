// The waybill-number rule: any rule and any number, without a crash, a hang or a match outside
// the number. The first byte tells how much of the rest is the rule.

#include "FuzzText.h"
#include "services/BillCodeRule.h"
#include "services/PerlRegEx.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte caps the rule's length and is clipped to the bytes that follow. Example: with
    // a size of 5 and a first byte of 10, the rule is 4 bytes and the number is empty.
    const size_t ruleSize = std::min<size_t>(data[0], size - 1);
    const QString rule = kvfuzz::text(data + 1, ruleSize);
    const QString code = kvfuzz::text(data + 1 + ruleSize, size - 1 - ruleSize);

    // This verdict is compared below, in both directions, with a direct match by the rule object.
    const bool company = kv::IsCompanyBillCode(code, rule, false);
    if (company && code.isEmpty())
        kvfuzz::found("an empty number passed the rule", rule);

    kv::TPerlRegEx re;
    re.setRegEx(rule);
    re.setSubject(code);
    // A match can throw kv::Error for a rule that does not compile, and the check must then have
    // refused.
    try {
        if (re.match()) {
            if (company != true)
                kvfuzz::found("the rule object matched where the rule check refused", rule + QLatin1Char('|') + code);
            // An offset of 0 passes unchecked; any other offset is 1-based, and its group must end
            // within the number.
            for (int g = 0; g <= re.groupCount(); ++g) {
                const int offset = re.groupOffset(g), length = re.groupLength(g);
                if (length < 0 || (offset != 0 && (offset < 1 || offset - 1 + length > code.size())))
                    kvfuzz::found("a group outside the number", rule + QLatin1Char('|') + code);
            }
            if (re.matchedText().isEmpty())
                kvfuzz::found("an empty match although empty matches are refused", rule + QLatin1Char('|') + code);
        } else if (company) {
            kvfuzz::found("the rule check passed what the rule object did not match", rule + QLatin1Char('|') + code);
        }
    } catch (const kv::Error &) {
        if (company)
            kvfuzz::found("a rule that does not compile passed a number", rule);
    }
    return 0;
}
