#pragma once

#include <string>

namespace mirra::test
{
// A new empty folder that stands in for the user's home while this object lives: HOME and the
// XDG folders point into it, and proxies point at a closed local port so that no test reaches
// the network. The folder is removed with the object.
class FreshHome
{
public:
    FreshHome();
    ~FreshHome();

    FreshHome (const FreshHome&) = delete;
    FreshHome& operator= (const FreshHome&) = delete;

    const std::string& path() const { return folder; }

private:
    std::string folder;
};
} // namespace mirra::test
