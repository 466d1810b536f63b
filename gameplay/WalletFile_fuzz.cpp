// libFuzzer target over the wallet file reader: the input is the file's text. A refused text must
// fail with std::runtime_error. An accepted wallet, written again as a save writes it, must read
// back and write the same text: what the client saves it can load.

#include "gameplay/WalletFile.h"

#include <cstddef>
#include <cstdint>
#include <locale>
#include <sstream>
#include <stdexcept>
#include <string>

using namespace talq;

namespace {

std::string savedText(const Wallet& wallet)
{
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text << walletMagic << ' ' << wallet.appearanceCode << ' ';
    writeWalletFields(wallet, text);
    return text.str();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Wallet wallet;
    try {
        readWalletFile(wallet, std::string(reinterpret_cast<const char*>(data), size));
    } catch (const std::runtime_error&) {
        return 0;
    }
    const std::string saved = savedText(wallet);
    Wallet reloaded;
    try {
        readWalletFile(reloaded, saved);
    } catch (const std::runtime_error&) {
        __builtin_trap();
    }
    if (savedText(reloaded) != saved)
        __builtin_trap();
    return 0;
}
