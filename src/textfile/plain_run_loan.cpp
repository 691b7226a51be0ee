// The loan of an input's runs of plain lines to a borrower that writes them to an output.

#include "textfile/plain_run_loan.hpp"

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "textfile/input_channel.hpp"
#include "textfile/output_channel.hpp"
#include "textfile/text_bytes.hpp"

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

    std::size_t next_runs(std::span<const std::size_t> max_lines,
                          std::span<PlainRun> runs) override {
        if (failure_) return 0;
        const std::size_t asked = std::min(max_lines.size(), runs.size());
        for (std::size_t i = 0; i < asked; ++i) {
            const PlainRunSize found = plain_run(delivered_.data(), in_.position(),
                                                 delivered_.size(), max_lines[i], refused_length_);
            if (found.lines == 0) return i;
            runs[i] = {std::string_view(delivered_.data() + in_.position(), found.bytes),
                       found.lines};
            in_.take(found.bytes);
            if (found.lines < max_lines[i]) return i + 1;
        }
        return asked;
    }
    void write_runs(std::span<const PlainRun> runs, std::string_view between,
                    ShrinkingCopy copy) override {
        if (failure_) return;
        // The text between the runs goes out with its line end as one piece: on files of short
        // lines that piece comes every few bytes.
        std::string between_line(between);
        between_line += {text_byte::cr, text_byte::lf};
        if (copy == nullptr && std::all_of(runs.begin(), runs.end(),
                                           [&](const PlainRun& run) { return lent(run.bytes); })) {
            // Plain lines read and written again are the same bytes: the runs go over as they
            // stand, straight from the input's buffer.
            failure_ = loan_.put_borrowed_runs(runs, between_line);
            return;
        }
        // Bytes from anywhere else, and packed runs, are copied.
        failure_ = out_.put_runs(runs, between_line, copy);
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
        return out.write_out();
    }
    return lender.failure();
}

}  // namespace zentu::textfile
