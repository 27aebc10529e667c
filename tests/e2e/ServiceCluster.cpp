/*
 * Builds a whole service for a test and takes it down again. prepare() makes the folder, keys,
 * database and idle instances; start() runs it first, then starts the instances in order and hands
 * their ports to nginx. Each step returns the first failure, and what was already made stays until
 * the destructor. query() and psql() use the URL that prepare() fills in, so set-up must come
 * before them.
 */
#include "ServiceCluster.h"

#include "LoopbackPort.h"

#include "platform/files/Files.h"
#include "platform/postgres/PostgresConnection.h"

#include <filesystem>
#include <random>

namespace brazzly::e2e {

namespace {

using namespace std::chrono_literals;

const std::string serverProgram = std::string(BRAZZLY_BINARY_DIR) + "/server/brazzly-server";

// `size` counts the characters that may be drawn and must be at least 1, since size - 1 wraps
// round at 0. The distribution includes both ends, so 16 gives indexes 0 to 15.
std::string randomText(const char* alphabet, std::size_t size, std::size_t count)
{
    std::random_device random;
    std::uniform_int_distribution<std::size_t> pick(0, size - 1);
    std::string text;
    for (std::size_t i = 0; i < count; ++i)
        text += alphabet[pick(random)];
    return text;
}

} // namespace

ServiceCluster::ServiceCluster(testing::TestPostgresServer& postgres, std::string database, int instances,
                               std::vector<std::string> flags)
    : m_postgres(postgres), m_database(std::move(database)), m_flags(std::move(flags))
{
    // Only null slots so far: instance() may be used once prepare() has filled them.
    m_instances.resize(static_cast<std::size_t>(instances));
}

ServiceCluster::~ServiceCluster()
{
    // nginx and the servers go before the folder, because their files lie inside it.
    m_nginx.reset();
    m_instances.clear();
    std::error_code ignored;
    // The path is empty if no folder was made. The variable keeps the files whatever its value,
    // even an empty one.
    if (!m_folder.empty() && !std::getenv("BRAZZLY_KEEP_TEST_DATABASE"))
        std::filesystem::remove_all(m_folder, ignored);
}

platform::Status ServiceCluster::writeKeys()
{
    const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // sizeof also counts the closing NUL, so 63 - 1 leaves the 62 letters and digits.
    m_apiKey = randomText(letters, sizeof letters - 1, 51);
    m_senderKey = randomText(letters, sizeof letters - 1, 51);
    const char hex[] = "0123456789abcdef";
    const std::pair<const char*, std::string> files[] = {
        {"api.key", m_apiKey}, {"push-sender.key", m_senderKey}, {"mail-queue.key", randomText(hex, 16, 64)}};
    // The files end in a newline but the members do not, so a test can send apiKey() as it is.
    for (const auto& [name, key] : files)
        if (auto written = platform::writeFileAtomically(m_folder + "/" + name, key + "\n", platform::Access::OwnerOnly);
            !written)
            return written;
    return platform::Status::success();
}

platform::Status ServiceCluster::prepare()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "brazzly-cluster-XXXXXX").string();
    // mkdtemp writes the real name over the X's in this string; m_folder takes it only once the
    // folder exists.
    if (!::mkdtemp(pattern.data()))
        return platform::makeError("cannot make the cluster's folder");
    m_folder = pattern;
    m_mediaFolder = m_folder + "/media";
    if (auto made = platform::createFolders(m_mediaFolder); !made)
        return made;
    if (auto keys = writeKeys(); !keys)
        return keys;
    if (auto made = m_postgres.createDatabase(m_database); !made)
        return made;
    m_databaseUrl = m_postgres.url(m_database);
    // Chosen before the flags are built, because front() puts this port into --public-url.
    m_frontPort = freeLoopbackPort();

    std::vector<std::string> shared{"--database", m_databaseUrl, "--media", m_mediaFolder,
                                    "--api-key-file", m_folder + "/api.key",
                                    "--sender-key-file", m_folder + "/push-sender.key",
                                    "--mail-queue-key-file", m_folder + "/mail-queue.key",
                                    // Every instance writes the same addresses, so
                                    // their answers and tags are the same bytes.
                                    "--public-url", front(),
                                    // Every test client comes from 127.0.0.1.
                                    "--sign-ups-per-hour", "1000000", "--registrations-per-hour", "1000000"};
    shared.insert(shared.end(), m_flags.begin(), m_flags.end());
    // The instances are only constructed here, not started; index 0 gets the folder instance-1.
    for (std::size_t i = 0; i < m_instances.size(); ++i)
        m_instances[i] = std::make_unique<ServerInstance>(serverProgram, m_folder + "/instance-" + std::to_string(i + 1),
                                                          shared);
    return platform::Status::success();
}

platform::Status ServiceCluster::start()
{
    if (auto prepared = prepare(); !prepared)
        return prepared;
    std::vector<int> ports;
    for (auto& instance : m_instances) {
        if (auto started = instance->start(); !started)
            return started;
        // Read after a successful start; nginx comes last because it needs the full list of ports.
        ports.push_back(instance->port());
    }
    auto nginx = NginxUpstream::start(m_folder + "/nginx", m_frontPort, ports);
    if (!nginx)
        return nginx.error();
    m_nginx = std::move(*nginx);
    return platform::Status::success();
}

std::string ServiceCluster::front() const
{
    return "http://127.0.0.1:" + std::to_string(m_frontPort);
}

platform::Result<platform::PostgresRows> ServiceCluster::query(const std::string& sql) const
{
    auto connection = platform::PostgresConnection::open(m_databaseUrl);
    if (!connection)
        return connection.error();
    return connection->execute(sql);
}

platform::Status ServiceCluster::psql(const std::string& sql) const
{
    const std::string log = m_folder + "/psql.log";
    // Leaving out psqlrc keeps a user's own settings from changing the run. The output goes to the
    // log, which becomes the error text on failure.
    ChildProcess psql(std::string(BRAZZLY_POSTGRES_BIN_DIR) + "/psql",
                      {"--no-psqlrc", "--quiet", "-v", "ON_ERROR_STOP=1", "-d", m_databaseUrl, "-c", sql}, log);
    if (psql.wait(30s) != 0)
        return platform::makeError("psql failed: " + platform::readFileText(log).valueOr(""));
    return platform::Status::success();
}

} // namespace brazzly::e2e
