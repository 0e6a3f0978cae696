#pragma once
// The loader's far end: a chunk is a line up to its carriage return, or a
// lone "P", which the loader takes without one. Every chunk is answered with
// whatever the test's script returns and remembered.

#include "support/scripted_far_end.h"

#include <cstddef>
#include <string_view>

class ScriptedPeer : public ScriptedFarEnd {
public:
    ScriptedPeer(PtyPair& pty, Script script)
        : ScriptedFarEnd(pty, LoaderChunk, std::move(script)) {}

private:
    static std::size_t LoaderChunk(std::string_view pending) {
        if (pending.front() == 'P') {
            return 1;
        }
        const std::size_t end = pending.find('\r');
        return end == std::string_view::npos ? 0 : end + 1;
    }
};
