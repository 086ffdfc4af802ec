#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <semaphore>
#include <string>
#include <vector>

#include "wsdata-server/users.h"

namespace bultera::odbc {
class Connection;
}

namespace bultera::wsdata {

// What the client sent, read from the seven-line body.
struct Request {
    std::string alias, user, password, action;
    std::string statement;  // decoded
};

// Reads the body. The login travels unescaped, so each element is taken as
// the text between its tags rather than parsed as XML.
Request ParseRequest(const std::string& body);

// The <Query> text back to the statement: URL decoding, then the numeric
// character references the client made of "$" and accented letters.
std::string DecodeQuery(const std::string& encoded);

struct Answer {
    std::string body;
    bool ok = false;
    std::string detail;  // for the log: what failed, never a secret
    std::string lockout;  // for the log: a login lockout that this answer started
    bool logged_in = false;  // the login was right
};

// Failed logins. An address that fails, and a user from that address, must
// wait after `free_failures` failures: a second, then twice as long after
// every failure, up to `max_wait`. A try that comes early is answered at once
// with the time left (no password is checked, no worker sleeps). The
// failures of a user from every address only lengthen the waits of the
// addresses that fail for it: an address that has not failed is never made
// to wait, so a guesser cannot lock the office out. A success clears its
// address and that user from it.
class LoginThrottle {
public:
    using Clock = std::chrono::steady_clock;
    LoginThrottle(int free_failures, std::chrono::seconds max_wait)
        : free_(free_failures), max_wait_(max_wait) {}
    // Seconds still to wait before a try of this user from this address; 0
    // when it may try now. Past its free failures an address has one try
    // under way at a time: a flood of parallel tries gets no more checks.
    int Wait(const std::string& from, const std::string& user, Clock::time_point now = Clock::now());
    // Records a failure; the wait it starts in seconds (0 while failures are still free).
    int Failed(const std::string& from, const std::string& user, Clock::time_point now = Clock::now());
    void Succeeded(const std::string& from, const std::string& user);
    // A try admitted by Wait that was not checked after all.
    void Released(const std::string& from, const std::string& user);
    // Whether the address has failed lately (its tries take their turn after
    // those of addresses that have not).
    bool HasFailed(const std::string& from);

private:
    struct Entry {
        int failures = 0;
        Clock::time_point until{};
        bool checking = false;  // a try past the free ones is being checked
    };
    int fail(Entry& e, Clock::time_point now, int extra);
    void prune(Clock::time_point now);
    std::chrono::seconds backoff(int failures) const;
    int free_;
    std::chrono::seconds max_wait_;
    std::mutex mutex_;
    std::map<std::string, Entry> by_address_, by_pair_;
    std::map<std::string, Entry>
        by_user_;  // failures of a user from every address (until: when forgotten)
};

struct ServiceLimits {
    std::size_t max_answer_bytes = 64 * 1024 * 1024;
    int free_failures = 3;
    int max_wait_seconds = 60;
    // Passwords hashed at once (and half as many more for addresses that
    // have failed): the other workers stay free for clients whose login is
    // already proved.
    int hashing = 2;
};

// Serves requests on any number of threads: each takes an ODBC connection of
// its alias from a pool, runs in autocommit and gives the connection back.
class Service {
public:
    explicit Service(const std::string& config_path, ServiceLimits limits = {});
    ~Service();

    // `from` is the client's address, for the login throttle.
    Answer Handle(const Request& request, const std::string& from = "-");

private:
    // The request of a login found right, on the alias's connection string.
    Answer run(const Request& request, const std::string& conexion);
    std::unique_ptr<odbc::Connection> take(const std::string& conexion);
    void give_back(const std::string& conexion, std::unique_ptr<odbc::Connection> c);

    Users users_;
    ServiceLimits limits_;
    LoginThrottle throttle_;
    std::counting_semaphore<64> hash_slots_;
    std::counting_semaphore<64> suspect_slots_;  // for addresses that have failed
    std::mutex mutex_;
    std::map<std::string, std::vector<std::unique_ptr<odbc::Connection>>> pool_;
};

}  // namespace bultera::wsdata
