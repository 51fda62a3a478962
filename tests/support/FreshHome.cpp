/*
 * `makeFreshHome` creates a unique folder under the temporary directory, gives it config, data and
 * cache subfolders, and points HOME, the XDG variables and the proxies there. The constructor
 * keeps the path, and the destructor deletes the whole tree.
 */
#include "support/FreshHome.h"

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace mirra::test
{
namespace
{
std::string makeFreshHome()
{
    const char* base = std::getenv ("TMPDIR");
    // Uses TMPDIR only when it is set and not empty, otherwise /tmp.
    std::string pattern = std::string (base != nullptr && *base != 0 ? base : "/tmp") + "/mirra-test-XXXXXX";
    // `mkdtemp` fills in the Xs in place; if it fails, there is no home to offer, so the process
    // stops.
    if (mkdtemp (pattern.data()) == nullptr)
        std::abort();

    const auto config = pattern + "/.config";
    const auto data = pattern + "/.local/share";
    const auto cache = pattern + "/.cache";
    std::filesystem::create_directories (config);
    std::filesystem::create_directories (data);
    std::filesystem::create_directories (cache);

    setenv ("HOME", pattern.c_str(), 1);
    setenv ("XDG_CONFIG_HOME", config.c_str(), 1);
    setenv ("XDG_DATA_HOME", data.c_str(), 1);
    setenv ("XDG_CACHE_HOME", cache.c_str(), 1);
    // Unset so that a documents folder cannot be taken from the real environment.
    unsetenv ("XDG_DOCUMENTS_DIR");
    // Nothing in a test may reach the network: any proxy-aware client fails fast.
    setenv ("http_proxy", "http://127.0.0.1:9", 1);
    setenv ("https_proxy", "http://127.0.0.1:9", 1);
    return pattern;
}
} // namespace

FreshHome::FreshHome() : folder (makeFreshHome()) {}

FreshHome::~FreshHome()
{
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all (folder, ignored);
}
} // namespace mirra::test
