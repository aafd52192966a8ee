/*
 * Logs the begin, perform and end calls of an edit in one list, in call order, which tests read as
 * text or as counts; only the perform step goes on to the base class, so parameter values still
 * change.
 */
#include "support/fake_delegate.h"

#include <sstream>

namespace morvelt::testing {

std::string FakeDelegate::EditLog() const {
    std::ostringstream out;
    for (std::size_t i = 0; i < edits.size(); ++i) {
        const Edit& e = edits[i];
        if (i) out << ' ';
        switch (e.kind) {
            case Edit::Kind::Begin: out << 'B' << e.param; break;
            // Default stream formatting keeps short values short: 0.55 is logged as "P18=0.55".
            case Edit::Kind::Perform: out << 'P' << e.param << '=' << e.value; break;
            case Edit::Kind::End: out << 'E' << e.param; break;
        }
    }
    return out.str();
}

int FakeDelegate::Count(Edit::Kind kind, int param) const {
    int n = 0;
    for (const Edit& e : edits) {
        if (e.kind == kind && (param < 0 || e.param == param)) ++n;
    }
    return n;
}

void FakeDelegate::BeginEditFromUi(int index) { edits.push_back({Edit::Kind::Begin, index, 0.0}); }

void FakeDelegate::SetParameterFromUi(int index, double normalized) {
    edits.push_back({Edit::Kind::Perform, index, normalized});
    DemoDelegate::SetParameterFromUi(index, normalized);
}

void FakeDelegate::EndEditFromUi(int index) { edits.push_back({Edit::Kind::End, index, 0.0}); }

bool FakeDelegate::ConstrainWindowSize(int& width, int& height) {
    // Logged before the callback runs, because it can change both numbers through its references
    // and the list must hold the size as proposed.
    constrainCalls.emplace_back(width, height);
    return constrain ? constrain(width, height) : true;
}

void FakeDelegate::HostWindowResized(int width, int height) { hostResizes.emplace_back(width, height); }

}  // namespace morvelt::testing
