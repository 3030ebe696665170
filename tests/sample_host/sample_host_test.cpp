#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/temp_folder.h"

namespace {

struct Outcome {
    // Stays -1 if the program could not be started through the pipe, and is -1 again if it did not
    // exit normally, for instance when a signal ended it.
    int exitCode = -1;
    std::string output;  // standard output and error
};

// Runs the host with the arguments (already quoted for the shell) and TMPDIR set to `temp`,
// after the environment settings (`NAME='value' ...`).
Outcome RunHost(const std::string& arguments, const std::filesystem::path& temp,
                const std::string& environment = "") {
    const std::string command = "TMPDIR='" + temp.string() + "' KE_REGISTRY_FILE= " + environment +
                                " '" + KE_HOST_PROGRAM + "' " + arguments + " 2>&1";
    Outcome outcome;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return outcome;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        outcome.output.append(buffer, n);
    const int status = ::pclose(pipe);
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
}

bool IsEmptyFolder(const std::filesystem::path& folder) {
    return std::filesystem::is_empty(folder);
}

TEST(SampleHost, HelpAndUnknownArguments) {
    ke::test::TempFolder temp;
    // With two file names the second one is reported, since a single log file is allowed.
    struct Case {
        const char* arguments;
        int exitCode;
        const char* says;
    } const cases[] = {
        {"--help", 0, "usage: ke_host [log file]"},
        {"-h", 0, "usage: ke_host [log file]"},
        {"--verbose", 2, "ke_host: unexpected argument '--verbose'"},
        {"a.log b.log", 2, "ke_host: unexpected argument 'b.log'"},
    };
    for (const auto& c : cases) {
        const Outcome outcome = RunHost(c.arguments, temp.path());
        EXPECT_EQ(outcome.exitCode, c.exitCode) << c.arguments << "\n" << outcome.output;
        EXPECT_NE(outcome.output.find(c.says), std::string::npos) << outcome.output;
        // Nothing was run: no server output, no temporary folder.
        EXPECT_EQ(outcome.output.find("Server loaded"), std::string::npos) << c.arguments;
        EXPECT_TRUE(IsEmptyFolder(temp.path())) << c.arguments;
    }
}

TEST(SampleHost, RemovesItsTemporaryFolder) {
    ke::test::TempFolder temp;
    const Outcome outcome = RunHost("", temp.path());
    ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
    EXPECT_NE(outcome.output.find("Log lines written:  3"), std::string::npos) << outcome.output;
    EXPECT_NE(outcome.output.find("hello.txt"), std::string::npos) << outcome.output;
    EXPECT_TRUE(IsEmptyFolder(temp.path()));
}

// A package whose only variant is not the product's: the package is current without a
// variant, and the host says so and ends cleanly (its event sink is unadvised all the same).
TEST(SampleHost, PackageWithoutTheProductsVariant) {
    ke::test::TempFolder temp;
    ke::test::TempFolder packages;
    std::filesystem::create_directory(packages.path() / "DEMO");
    std::ofstream(packages.File("DEMO/DEMO_OTHER_1.vpl"))
        << ("<VariantPackingList><Variant><VariantIdentification><ProductCode>OTHER"
            "</ProductCode><TypeDesignator>Demo</TypeDesignator></VariantIdentification>"
            "<VariantVersion>1</VariantVersion><SwVersion>1.0</SwVersion></Variant>"
            "</VariantPackingList>");
    const Outcome outcome =
        RunHost("", temp.path(), "KE_DEMO_PACKAGES='" + packages.path().string() + "'");
    EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
    EXPECT_NE(outcome.output.find("Variant:          none, 0x840E0808"), std::string::npos)
        << outcome.output;
}

}  // namespace
