#pragma once
// A German locale for the length of a test: its decimal mark is a comma, which is what a user
// in Germany, France or Italy has and what printf would then write. scripts/install-deps.sh
// generates it; a machine without it skips the test (GTEST_SKIP in the test when !active()).

#include <clocale>
#include <string>

namespace lumisett::test {

class CommaLocale {
public:
    CommaLocale() {
        const char* current = std::setlocale(LC_ALL, nullptr);
        previous_ = current != nullptr ? current : "C";
        active_ = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    }
    ~CommaLocale() { std::setlocale(LC_ALL, previous_.c_str()); }
    CommaLocale(const CommaLocale&) = delete;
    CommaLocale& operator=(const CommaLocale&) = delete;

    bool active() const { return active_; }

private:
    std::string previous_;
    bool active_ = false;
};

} // namespace lumisett::test
