// Sizing the pool, AP session parameters, the prompt fallback, image download lists,
// /tmp usage parsing, transfers and masking.

#include "quorvane/engine/secret_mask.hpp"
#include "quorvane/poller/poll_run.hpp"
#include "tests/poller/poller_fixture.hpp"

namespace quorvane::testing {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

TEST(ComputeMaxWorkers, FollowsTheCountBands) {
    const std::vector<std::pair<long long, int>> cases = {
        {-3, 1},   {0, 1},    {1, 1},     {49, 49},  {50, 25},    {51, 26},   {99, 50},
        {100, 25}, {101, 26}, {499, 125}, {500, 50}, {1234, 124}, {5000, 500}};
    for (const auto& [count, workers] : cases) {
        EXPECT_EQ(compute_max_workers(count), workers) << count;
    }
}

TEST(GetTmpUsagePercent, TakesTheFirstPercentOnTheFirstTmpLineThatHasOne) {
    const std::vector<std::pair<std::string, int>> cases = {
        {"tmpfs  60.0M  45.2M  14.8M  76% /tmp", 76},
        {"/TMP  12%", 12},
        {"none 100M 50M 50M 50% /var", 0},
        {"none 100M 50M 50M 50% /tmp\n/tmp 20%", 50},
        {"/tmp used 20.5%", 5},
        {"/tmp without a number\r\ntmpfs 9% /tmp\r\n", 9},
        {"", 0},
        {"/tmp 99999999999999999999%", std::numeric_limits<int>::max()},
        {std::string(1 << 20, 'x') + " 42% /tmp\n", 42},
        {std::string("\xff\xfe\x00 /tmp 33%", 13), 33},
    };
    for (const auto& [output, usage] : cases) {
        EXPECT_EQ(Quorvane::_get_tmp_usage_percent(output), usage) << output.substr(0, 60);
    }
}

// Lines and echoes lose every credential the engine would send; device output only the
// known forms and credentials of 6 characters or more, so its data stays as the AP said it.
TEST(SecretMaskTest, LinesLoseEveryCredentialAndOutputOnlyWhatIsSurelyOne) {
    const SecretMask mask({"ftp-s3cret", "", "s3cret", "pw", "1"});
    struct Case {
        std::string text, as_line, as_output;
    };
    const std::vector<Case> cases = {
        {"ip sftp password ftp-s3cret", "ip sftp password ****", "ip sftp password ****"},
        {"IP SFTP PASSWORD other\r\nnext", "IP SFTP PASSWORD ****\r\nnext",
         "IP SFTP PASSWORD ****\r\nnext"},
        {"<cmd string='ip scp password x1'>", "<cmd string='ip scp password ****'>",
         "<cmd string='ip scp password ****'>"},
        {"copy sftp://svc:pw@10.0.0.9/i.tar flash:", "copy sftp://svc:****@10.0.0.9/i.tar flash:",
         "copy sftp://svc:****@10.0.0.9/i.tar flash:"},
        {"a s3cret b pwpw", "a **** b pwpw", "a **** b pwpw"},
        {"enable 'pw' 1", "enable '****' ****", "enable 'pw' 1"},
        {"AP Running Image : 17.9.4.27 (1)", "AP Running Image : 17.9.4.27 (1)",
         "AP Running Image : 17.9.4.27 (1)"},
        {"ip sftp password\nnot-a-password", "ip sftp password\nnot-a-password",
         "ip sftp password\nnot-a-password"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mask.apply(c.text), c.as_line) << c.text;
        EXPECT_EQ(mask.apply_to_output(c.text), c.as_output) << c.text;
    }
}

TEST(SecretMaskTest, LargeOutputHoldingAShortSecretOftenIsFullyMasked) {
    std::string output;
    std::string expected;
    for (int i = 0; i < 200000; ++i) {
        output += "pw x\n";
        expected += "**** x\n";
    }
    EXPECT_EQ(SecretMask(std::vector<std::string>{"pw"}).apply(output), expected);
}

class ApCommandTest : public PollerTest {};

TEST_F(ApCommandTest, ConnectParamsFollowTheModelAndTheStore) {
    auto engine = make_poller();
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"C9130AXI-E", "cisco_xe"},
        {"c9117axi-e", "cisco_xe"},
        {"AIR-AP3802I-E-K9", "cisco_ios"},
        {"", "cisco_ios"}};
    for (const auto& [model, type] : cases) {
        const DeviceParams p = engine->_ap_connect_params("10.1.1.5", model);
        EXPECT_EQ(p.device_type, type) << model;
        EXPECT_EQ(p.host, "10.1.1.5");
        EXPECT_EQ(p.username, "apadmin");
        EXPECT_EQ(p.password, "ap-s3cret");
        EXPECT_EQ(p.secret, "en-s3cret");
        EXPECT_EQ(std::make_tuple(p.timeout, p.conn_timeout, p.banner_timeout, p.auth_timeout),
                  std::make_tuple(60, 30, 30, 30));
        EXPECT_FALSE(p.fast_cli);
    }
    engine->ini.set("AP", "ap_user", "other");
    EXPECT_EQ(engine->_ap_connect_params("10.1.1.5", "").username, "other");
}

TEST_F(ApCommandTest, OlderSshAlgorithmsFollowTheSshSection) {
    auto engine = make_poller();
    EXPECT_TRUE(engine->_ap_connect_params("10.1.1.5", "").legacy_algorithms);
    engine->ini.set("SSH", "legacy_algorithms", "No");
    EXPECT_FALSE(engine->_ap_connect_params("10.1.1.5", "").legacy_algorithms);
    engine->ini.set("SSH", "legacy_algorithms", "maybe");
    try {
        engine->_ap_connect_params("10.1.1.5", "");
        ADD_FAILURE() << "accepted 'maybe'";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(),
                     "[SSH] legacy_algorithms in config.ini is 'maybe'; set it to yes or no");
    }
}

TEST_F(ApCommandTest, OnlyAnUnseenPromptIsRetriedWithoutPromptDetection) {
    FakeAp session;
    session.failing["show flash"] = "Pattern not detected: prompt 'AP1#' did not return";
    session.timing_outputs["show flash"] = "partial listing";
    EXPECT_EQ(Quorvane::_ap_send_command(session, "show flash", 180), "partial listing");
    EXPECT_THAT(session.calls(), ElementsAre("send_command(show flash, 180)",
                                             "send_command_timing(show flash, 180)"));

    FakeAp closed;
    closed.failing["show flash"] = "Socket is closed";
    EXPECT_THROW(
        {
            try {
                Quorvane::_ap_send_command(closed, "show flash", 180);
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "Socket is closed");
                throw;
            }
        },
        std::runtime_error);
    EXPECT_EQ(closed.calls().size(), 1u);
}

TEST_F(ApCommandTest, ImageDownloadListFollowsTheFtpSettings) {
    struct Case {
        std::string settings;
        std::vector<std::string> cmds;
    };
    const std::vector<Case> cases = {
        {"ftp_proto = TFTP\nftp_addr = 10.0.0.9\nftp_path = /images/ap-image.tar\n",
         {"copy tftp://10.0.0.9/images/ap-image.tar flash:ap-image.tar"}},
        {"ftp_proto = SFTP\nftp_addr = 10.0.0.9\nftp_path = /images/ap-image.tar\n"
         "ftp_user = svc\nftp_pasw = pw1\n",
         {"ip sftp username svc", "ip sftp password pw1",
          "copy sftp://10.0.0.9/images/ap-image.tar flash:ap-image.tar"}},
        {"ftp_proto = sftp\nftp_addr = h\nftp_path = ap-image.tar\n",
         {"copy tftp://h/ap-image.tar flash:ap-image.tar"}},
        {"ftp_addr = h\nftp_path = //srv/img.tar\n", {"copy tftp://h/srv/img.tar flash:img.tar"}},
        {"ftp_proto = SCP\nftp_path = /images/\n", {"copy tftp:///images/ flash:"}},
    };
    for (const auto& c : cases) {
        write_config("[FTP]\n" + c.settings);
        auto engine = make_poller();
        EXPECT_EQ(engine->_build_image_download_cmd(), c.cmds) << c.settings;
    }
}

class TransferTest : public PollerTest {
  protected:
    std::string run(FakeAp& session, const std::string& cmd, std::vector<std::string> chunks,
                    const std::optional<std::string>& user = "svc",
                    const std::optional<std::string>& pass = "ftp-s3cret") {
        engine = make_poller();
        session.queue_channel(std::move(chunks));
        return engine->run_command_interactive(session, cmd, user, pass);
    }
    std::vector<std::string> writes(const FakeAp& session) {
        std::vector<std::string> out;
        for (const auto& c : session.calls()) {
            if (c.rfind("write_channel(", 0) == 0) out.push_back(c.substr(14, c.size() - 15));
        }
        return out;
    }
    std::unique_ptr<Quorvane> engine;
};

TEST_F(TransferTest, AnswersEveryPromptAndEndsOnAMarker) {
    FakeAp session;
    const std::string cmd = "copy sftp://10.0.0.9/images/ap-image.tar flash:ap-image.tar";
    const std::string out =
        run(session, cmd,
            {cmd + "\r\n", "Username: ", "", "Password: ", "Destination filename [x]? [confirm]",
             "Are you sure (yes/no)? ", "Accessing ...\r\n!!!!\r\n",
             "12345 bytes copied in 4.2 secs\r\nAP1#"});
    EXPECT_THAT(writes(session), ElementsAre(cmd + "\n", "svc\n", "ftp-s3cret\n", "\n", "yes\n"));
    EXPECT_EQ(out, "Accessing ...\r\n!!!!\r\n12345 bytes copied in 4.2 secs\r\nAP1#");
    EXPECT_EQ(log_lines().back(), "[IMAGE DOWNLOAD] Result: 12345 bytes copied in 4.2 secs");
    EXPECT_EQ(clock->sleep_seconds(), std::vector<long>(8, 1));
    for (const auto& line : log_lines()) EXPECT_THAT(line, Not(HasSubstr("ftp-s3cret")));
}

TEST_F(TransferTest, LoginPromptsWithoutCredentialsAreLeftUnanswered) {
    FakeAp session;
    run(session, "copy scp://h/f flash:f", {"Username: ", "", "%Error opening scp://h/f\r\nAP1#"},
        std::nullopt, "");
    EXPECT_THAT(writes(session), ElementsAre("copy scp://h/f flash:f\n"));
    EXPECT_EQ(log_lines().back(), "[IMAGE DOWNLOAD] Result: Username: %Error opening scp://h/f");
}

TEST_F(TransferTest, EndsAtTheFullPromptWithoutAnyMarkerWord) {
    FakeAp session;
    run(session, "copy syslogs 10.0.0.9", {"copy syslogs 10.0.0.9\r\n", "Done.\r\nAP1#"});
    EXPECT_EQ(clock->sleep_seconds().size(), 2u);
    EXPECT_EQ(log_lines().back(), "[IMAGE DOWNLOAD] Result: Done.");
}

TEST_F(TransferTest, EchoHoldingAMarkerEndsAtOnce) {
    FakeAp session;
    run(session, "copy core:error.tgz tftp://h/", {"copy core:error.tgz tftp://h/\r\n", "more"});
    EXPECT_EQ(clock->sleep_seconds().size(), 1u);
}

TEST_F(TransferTest, ImageDownloadLogsOnlyTheFirstRunOfMarks) {
    FakeAp session;
    run(session, "archive download-sw /reload tftp://h/i.tar",
        {"abc !!! def ...", "no marks here", "!!!!....!!", "Archive done.\r\nAP1#"});
    EXPECT_THAT(
        log_lines(),
        ElementsAre(
            "!!!", "!!!!....!!", ".",
            "[IMAGE DOWNLOAD] Result: abc !!! def ...no marks here!!!!....!!Archive done."));
}

// Whole lines, masked as one text: neither a secret nor its command form split over two
// reads reaches the log.
TEST_F(TransferTest, OtherCommandsLogWholeLinesMasked) {
    FakeAp session;
    run(session, "copy sftp://h/f flash:f",
        {"ip sftp pass", "word x ftp-s3", "cret\r\n", "bytes copied\r\nAP1#"});
    EXPECT_THAT(log_lines(), ElementsAre("ip sftp password **** ****\r\n", "bytes copied\r\n",
                                         "AP1#", "[IMAGE DOWNLOAD] Result: bytes copied"));
}

TEST_F(TransferTest, GivesUpAfterAnHourOfSilence) {
    FakeAp session;
    engine = make_poller();
    EXPECT_THROW(
        {
            try {
                engine->run_command_interactive(session, "copy sftp://h/f flash:f", "u", "p");
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "Command timed out");
                throw;
            }
        },
        std::runtime_error);
    EXPECT_EQ(clock->sleep_seconds().size(), 3601u);
}

TEST_F(TransferTest, ADeviceThatKeepsAskingIsHeldToTheSameLimit) {
    FakeAp session;
    session.queue_channel(std::vector<std::string>(4000, "[confirm]"));
    engine = make_poller();
    EXPECT_THROW(engine->run_command_interactive(session, "copy sftp://h/f flash:f"),
                 std::runtime_error);
    EXPECT_EQ(clock->sleep_seconds().size(), 3601u);
}

}  // namespace
}  // namespace quorvane::testing
