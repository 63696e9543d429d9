#include "util/Gbk.h"

#include <cerrno>
#include <cstring>
#include <iconv.h>

#include "util/Error.h"

namespace kv {

namespace {

// A conversion descriptor per direction and thread: the price service converts several
// arguments per row, and opening a descriptor each time would dominate a run of many rows.
class Converter {
public:
    Converter(const char *to, const char *from) : m_cd(iconv_open(to, from))
    {
        if (m_cd == reinterpret_cast<iconv_t>(-1))
            throw Error(QStringLiteral("无法建立编码转换 %1 -> %2：%3")
                            .arg(QLatin1String(from), QLatin1String(to),
                                 QString::fromLocal8Bit(std::strerror(errno))));
    }
    ~Converter()
    {
        if (m_cd != reinterpret_cast<iconv_t>(-1))
            iconv_close(m_cd);
    }
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;

    // Returns false and the offset of the offending input byte when the input cannot be
    // converted completely.
    bool convert(const QByteArray &in, QByteArray &out, qsizetype &badOffset)
    {
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr); // fresh shift state
        out.resize(in.size() * 2 + 16);
        char *inPtr = const_cast<char *>(in.constData());
        size_t inLeft = size_t(in.size());
        char *outPtr = out.data();
        size_t outLeft = size_t(out.size());
        while (inLeft > 0) {
            const size_t rc = iconv(m_cd, &inPtr, &inLeft, &outPtr, &outLeft);
            if (rc != size_t(-1))
                continue;
            if (errno == E2BIG) {
                const qsizetype used = outPtr - out.data();
                out.resize(out.size() * 2);
                outPtr = out.data() + used;
                outLeft = size_t(out.size() - used);
                continue;
            }
            badOffset = inPtr - in.constData(); // EILSEQ, or EINVAL for a cut-off sequence
            return false;
        }
        out.resize(outPtr - out.data());
        return true;
    }

private:
    iconv_t m_cd;
};

Converter &toGbkConverter()
{
    thread_local Converter c("GBK", "UTF-8");
    return c;
}

Converter &fromGbkConverter()
{
    thread_local Converter c("UTF-8", "GBK");
    return c;
}

} // namespace

QByteArray toGbk(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    qsizetype bad = 0;
    if (!toGbkConverter().convert(utf8, out, bad)) {
        // Name the character, not a byte offset: the user sees this text.
        const QString head = QString::fromUtf8(utf8.left(bad));
        const QString rest = text.mid(head.size());
        const QString ch = rest.isEmpty() ? QString()
                           : rest.at(0).isHighSurrogate() ? rest.left(2)
                                                          : rest.left(1);
        throw Error(QStringLiteral("字符“%1”无法转换为 GBK 编码").arg(ch));
    }
    return out;
}

QString fromGbk(const QByteArray &bytes)
{
    QByteArray out;
    qsizetype bad = 0;
    if (!fromGbkConverter().convert(bytes, out, bad))
        throw Error(QStringLiteral("文本不是有效的 GBK 编码（第 %1 个字节）").arg(bad + 1));
    return QString::fromUtf8(out);
}

QString fromGbk(const char *zeroTerminated)
{
    return zeroTerminated ? fromGbk(QByteArray(zeroTerminated)) : QString();
}

} // namespace kv
