// Feeds arbitrary input to the import's parsers. The first byte chooses the target and
// how the rest becomes text; every other byte is the input. A parser may refuse the
// input with an exception of its own; anything else (a crash, a hang, a sanitizer
// report, a foreign exception) is a finding.

#include "crypt1_link.h"
#include "import/subscription_body.h"
#include "import/vless_profile_import.h"
#include "import/yuxo_crypt1.h"
#include "platform/errors.h"

#include <cstddef>
#include <cstdint>

namespace {

QString asText(const std::uint8_t* data, std::size_t size, bool utf16)
{
    if (utf16) // raw UTF-16 reaches lone surrogates that UTF-8 input cannot
        return QString(reinterpret_cast<const QChar*>(data), static_cast<qsizetype>(size / 2));
    return QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

template <typename Call> void refusalsOnly(Call call)
{
    try {
        call();
    } catch (const AppError&) {
        // A refusal with a message: the expected way to say no.
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::uint8_t selector = data[0];
    const QString text = asText(data + 1, size - 1, (selector & 0x10) != 0);
    switch (selector % 4) {
    case 0:
        refusalsOnly([&] {
            const SubscriptionImportResult result = SubscriptionBody::import(text, QStringLiteral("fuzz"));
            if (result.profiles.isEmpty() || result.profiles.size() > SubscriptionBody::maxProfiles ||
                result.skipped < 0)
                __builtin_trap();
        });
        break;
    case 1:
        refusalsOnly([&] { VlessProfileImport::fromUri(text); });
        break;
    case 2:
        refusalsOnly([&] { YuxoCrypt1::open(QStringLiteral("yuxo://crypt1/") + text); });
        break;
    default:
        // The bytes as a plaintext sealed under the build's key: the payload rules.
        refusalsOnly([&] {
            const QByteArray plain(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
            YuxoCrypt1::open(Crypt1Link::fromSealed(
                Crypt1Link::seal(plain, Crypt1Link::buildKey(), QByteArray(12, '\x07'))));
        });
        break;
    }
    return 0;
}
