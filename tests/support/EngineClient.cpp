/*
 * Answers a query by running the engine's command-line client in a shell. ClientScalar splits the
 * connection string with Pairs, picks the client by driver name and quotes the connection values
 * and the SQL; FirstLine then runs the command and keeps one line. A client that fails, or a
 * driver that matches no branch, gives "<error>".
 */
#include "support/EngineClient.h"

#include <cstdio>
#include <cstdlib>
#include <map>

#include <strings.h>

#include "support/Text.h"

namespace testdb {

namespace {

// The Key=Value pairs of a connection string, keys in lower case.
std::map<std::string, std::string> Pairs(const std::string& connect)
{
    std::map<std::string, std::string> pairs;
    size_t p = 0;
    while (p < connect.size()) {
        const size_t end = connect.find(';', p);
        const std::string item = connect.substr(p, end == std::string::npos ? std::string::npos : end - p);
        const size_t eq = item.find('=');
        // An item without '=' is dropped, a later '=' stays in the value and a repeated key keeps
        // its last value: "Database=/tmp/a=b" gives database the value "/tmp/a=b".
        if (eq != std::string::npos) {
            std::string key = item.substr(0, eq);
            for (char& c : key)
                c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
            pairs[key] = item.substr(eq + 1);
        }
        if (end == std::string::npos)
            break;
        p = end + 1;
    }
    return pairs;
}

std::string FirstLine(const std::string& command)
{
    FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
    if (!pipe)
        return "<error>";
    std::string out;
    char buffer[512];
    // Reads to the end though one line is kept, so the client does not write into a closed pipe
    // and fail for that reason.
    while (std::fgets(buffer, sizeof buffer, pipe))
        out += buffer;
    if (pclose(pipe) != 0)
        return "<error>";
    return out.substr(0, out.find('\n'));
}

}  // namespace

std::string ClientScalar(const std::string& connect, const std::string& sql)
{
    // Not const, because operator[] adds an empty value for a key the string lacks.
    std::map<std::string, std::string> c = Pairs(connect);
    const std::string& driver = c["driver"];
    // A prefix match that ignores case, so "SQLite3" counts too.
    if (strncasecmp(driver.c_str(), "SQLite", 6) == 0)
        return FirstLine("sqlite3 -batch -noheader " + Quote(c["database"]) + " " + Quote(sql));
    if (strncasecmp(driver.c_str(), "PostgreSQL", 10) == 0) {
        setenv("PGPASSWORD", c["pwd"].c_str(), 1);
        const char* bin = std::getenv("ROWVANE_PG_BIN");
        const std::string psql = (bin ? std::string(bin) + "/" : std::string()) + "psql";
        return FirstLine(psql + " -X -A -t -h " + Quote(c["server"]) + " -p " + Quote(c["port"]) + " -U " +
                         Quote(c["uid"]) + " -d " + Quote(c["database"]) + " -c " + Quote(sql));
    }
    if (strncasecmp(driver.c_str(), "MariaDB", 7) == 0) {
        setenv("MYSQL_PWD", c["pwd"].c_str(), 1);
        return FirstLine("mariadb -N -B -h " + Quote(c["server"]) + " -P " + Quote(c["port"]) + " -u " +
                         Quote(c["uid"]) + " " + Quote(c["database"]) + " -e " + Quote(sql));
    }
    return "<error>";
}

}  // namespace testdb
