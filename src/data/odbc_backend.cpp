#include "data/odbc.h"
#include "data/statement_backend.h"

namespace bultera {

namespace {

class OdbcBackend final : public StatementBackend {
public:
    explicit OdbcBackend(odbc::Connection& connection) : stmt_(connection) {}

    int execute(const std::string& sql) override { return stmt_.execute(sql); }
    std::string run(const std::string& sql) override {
        stmt_.execute(sql);
        stmt_.close_cursor();
        return {};
    }
    bool fetch() override { return stmt_.fetch(); }
    std::optional<std::string> get_text(int i) override { return stmt_.get_text(i); }
    const std::vector<std::string>& column_names() const override { return stmt_.column_names(); }
    void close() noexcept override { stmt_.close_cursor(); }
    bool valid() const override { return stmt_.valid(); }

private:
    odbc::Statement stmt_;
};

}  // namespace

std::unique_ptr<StatementBackend> MakeOdbcBackend(odbc::Connection& connection) {
    return std::make_unique<OdbcBackend>(connection);
}

}  // namespace bultera
