// The loan of an input's runs of plain lines to a borrower that writes them to an output.

#include "textfile/plain_run_lender.hpp"

#include <cstdint>
#include <string_view>

#include "textfile/plain_runs.hpp"

namespace zentu::textfile {

namespace {

/// The loan itself: it lends only bytes that lie whole in the input's buffer, which stays as it
/// is while the loan lasts, and it writes nothing more after a failure.
class Lender final : public PlainRunLoan {
public:
    Lender(InputChannel& in, OutputChannel::Loan& loan, OutputChannel& out,
           std::size_t string_memory_bytes)
        : in_(in),
          delivered_(in.delivered()),
          loan_(loan),
          out_(out),
          refused_length_(first_refused_length(string_memory_bytes)) {}

    PlainRun next_run(std::size_t max_lines) override {
        if (failure_) return {};
        const PlainRunSize found = plain_run(delivered_.data(), in_.position(), delivered_.size(),
                                             max_lines, refused_length_);
        const std::string_view run(delivered_.data() + in_.position(), found.bytes);
        in_.take(found.bytes);
        return {run, found.lines};
    }
    void write_run(std::string_view bytes) override {
        if (failure_) return;
        // Plain lines read and written again are the same bytes: the run goes over as it stands,
        // straight from the input's buffer. Bytes from anywhere else are copied.
        failure_ = lent(bytes) ? loan_.put_borrowed(bytes) : out_.put(bytes);
    }
    void write_run_through(std::string_view bytes, ShrinkingCopy copy) override {
        if (failure_) return;
        failure_ = out_.put_through(bytes, copy);
    }
    void write_line(std::string_view text) override {
        if (failure_) return;
        failure_ = out_.put_line(text);
    }

    const WriteOutFailure& failure() const { return failure_; }

private:
    bool lent(std::string_view bytes) const {
        const auto first = reinterpret_cast<std::uintptr_t>(delivered_.data());
        const auto at = reinterpret_cast<std::uintptr_t>(bytes.data());
        return at >= first && at - first <= delivered_.size() &&
               bytes.size() <= delivered_.size() - (at - first);
    }

    InputChannel& in_;
    /// The input's bytes, which stay where they are while the loan lasts: it never reads on.
    std::string_view delivered_;
    OutputChannel::Loan& loan_;
    OutputChannel& out_;
    std::size_t refused_length_;
    WriteOutFailure failure_;
};

}  // namespace

WriteOutFailure lend_plain_runs(InputChannel& in, OutputChannel& out,
                                const std::function<void(PlainRunLoan&)>& borrow,
                                std::size_t string_memory_bytes) {
    OutputChannel::Loan loan(out);
    Lender lender(in, loan, out, string_memory_bytes);
    borrow(lender);
    // The bytes borrowed from the input's buffer go out before it can change; on the roads where
    // they do not, the loan's end keeps a copy of them.
    if (!lender.failure() && loan.holds_pieces()) {
        return out.write_out().value_or(WriteOutFailure{});
    }
    return lender.failure();
}

}  // namespace zentu::textfile
