// Opening links: only https://, the link as the single argument of
// xdg-open (no shell), and the launcher is collected when it ends.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "framework/graphics/open_url.h"

namespace morvelt::fw {
namespace {

TEST(OpenUrlTest, OnlyPlainHttpsLinksAreAllowed) {
    struct Case {
        const char* url;
        bool allowed;
    };
    const Case cases[] = {
        {"https://morvelt.example/quelmar/0.14.0", true},
        {"https://a", true},
        {"https://", false},
        {"http://morvelt.example", false},
        {"HTTPS://morvelt.example", false},
        {"file:///etc/passwd", false},
        {"https://a b", false},
        {"https://a\nb", false},
        {"https://a\x7f", false},
        {"-https://a", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsAllowedUrl(c.url), c.allowed) << c.url;
    EXPECT_FALSE(IsAllowedUrl("https://" + std::string(5000, 'a')));
    EXPECT_FALSE(OpenUrlInBrowser("http://morvelt.example"));
}

// A stand-in xdg-open on PATH that writes its arguments, one per line.
class FakeXdgOpen : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / ("quelmar_xdg_" + std::to_string(getpid()));
        std::filesystem::create_directories(dir_);
        out_ = dir_ / "args.txt";
        const auto script = dir_ / "xdg-open";
        std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << out_.string()
                              << ".tmp'\nmv '" << out_.string() << ".tmp' '" << out_.string() << "'\n";
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        const char* old = std::getenv("PATH");
        oldPath_ = old ? old : "";
        setenv("PATH", (dir_.string() + ":" + oldPath_).c_str(), 1);
    }
    void TearDown() override {
        setenv("PATH", oldPath_.c_str(), 1);
        std::filesystem::remove_all(dir_);
    }
    // Waits for the launcher to finish and be collected.
    std::string Arguments() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while ((ReapUrlOpeners() > 0 || !std::filesystem::exists(out_)) &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        std::ifstream in(out_);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    std::filesystem::path dir_;
    std::filesystem::path out_;
    std::string oldPath_;
};

TEST_F(FakeXdgOpen, LinkIsOneArgumentAndNoShellSeesIt) {
    const std::string url = "https://morvelt.example/q?a=1&b=$(touch${IFS}pwned);c=`id`|x";
    ASSERT_TRUE(OpenUrlInBrowser(url));
    EXPECT_EQ(Arguments(), url + "\n");
    EXPECT_FALSE(std::filesystem::exists("pwned"));
    EXPECT_EQ(ReapUrlOpeners(), 0);
    // No child of ours is left behind, not even as a zombie.
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
}

}  // namespace
}  // namespace morvelt::fw
