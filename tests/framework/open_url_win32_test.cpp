// Opening links on Windows: only https:// reaches the shell.
#include <gtest/gtest.h>

#include "framework/graphics/open_url.h"

namespace morvelt::fw {
namespace {

TEST(OpenUrlWindows, OnlyPlainHttpsLinksReachTheShell) {
    // Each of these is refused before ShellExecuteW: the shell would run
    // a program or open a file for them.
    for (const char* url : {"http://morvelt.example", "file:///C:/Windows/System32/calc.exe", "C:\\Windows\\notepad.exe",
                            "calc.exe", "HTTPS://morvelt.example", "https://a b", "https://a\r\nb", "https://",
                            "", "\\\\server\\share\\run.exe"}) {
        EXPECT_FALSE(OpenUrlInBrowser(url)) << url;
    }
    EXPECT_FALSE(OpenUrlInBrowser("https://" + std::string(5000, 'a')));
    EXPECT_EQ(ReapUrlOpeners(), 0);
}

}  // namespace
}  // namespace morvelt::fw
