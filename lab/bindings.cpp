// The lab's core as the page's script sees it. Every answer is handed over as bytes, a view of
// the last answer, which the page decodes at once: keys read from a file may hold any bytes, and
// one decoder in the page shows them all the same way.
// SPDX-License-Identifier: MIT
#include "lab_core.h"

#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <cstdint>
#include <string>

namespace {

class Bound {
public:
    emscripten::val reset(double count) { return give(lab.reset(to_count(count))); }
    emscripten::val set_kind(const std::string& kind) { return give(lab.set_kind(kind)); }
    emscripten::val set_hasher(const std::string& name) { return give(lab.set_hasher(name)); }
    emscripten::val describe() { return give(lab.describe()); }
    emscripten::val plan_insert(const std::string& key) { return give(lab.plan_insert(key)); }
    emscripten::val insert(const std::string& key) { return give(lab.insert(key)); }
    emscripten::val find(const std::string& key) { return give(lab.find(key)); }
    emscripten::val rehash(double count) { return give(lab.rehash(to_count(count))); }
    emscripten::val rehash_old_dump(double moved) {
        return give(lab.rehash_old_dump(static_cast<std::size_t>(moved)));
    }
    emscripten::val rehash_new_dump(double moved) {
        return give(lab.rehash_new_dump(static_cast<std::size_t>(moved)));
    }
    emscripten::val rehash_old_parts(double moved) {
        return give(lab.rehash_old_parts(static_cast<std::size_t>(moved)));
    }
    emscripten::val rehash_new_parts(double moved) {
        return give(lab.rehash_new_parts(static_cast<std::size_t>(moved)));
    }
    emscripten::val undo() { return give(lab.undo()); }
    emscripten::val dump_parts() { return give(lab.dump_parts()); }
    emscripten::val dump() { return give(lab.dump()); }
    emscripten::val report() { return give(lab.report()); }
    emscripten::val state() { return give(lab.state()); }
    emscripten::val lengths() { return give(lab.lengths()); }
    emscripten::val chains(double first, double count, double most) {
        return give(lab.chains(static_cast<std::size_t>(first), static_cast<std::size_t>(count),
                               static_cast<std::size_t>(most)));
    }

private:
    // The page checks that a count is a whole number from 1 up before it calls.
    static std::uint64_t to_count(double count) {
        return count >= 1 && count < 1e15 ? static_cast<std::uint64_t>(count) : 0;
    }
    emscripten::val give(std::string text) {
        answer = std::move(text);
        return emscripten::val(emscripten::typed_memory_view(
            answer.size(), reinterpret_cast<const unsigned char*>(answer.data())));
    }

    lab::Lab lab;
    std::string answer;
};

} // namespace

EMSCRIPTEN_BINDINGS(hashmap_lab) {
    emscripten::class_<Bound>("Lab")
        .constructor<>()
        .function("reset", &Bound::reset)
        .function("setKind", &Bound::set_kind)
        .function("setHasher", &Bound::set_hasher)
        .function("describe", &Bound::describe)
        .function("planInsert", &Bound::plan_insert)
        .function("insert", &Bound::insert)
        .function("find", &Bound::find)
        .function("rehash", &Bound::rehash)
        .function("rehashOldDump", &Bound::rehash_old_dump)
        .function("rehashNewDump", &Bound::rehash_new_dump)
        .function("rehashOldParts", &Bound::rehash_old_parts)
        .function("rehashNewParts", &Bound::rehash_new_parts)
        .function("undo", &Bound::undo)
        .function("dumpParts", &Bound::dump_parts)
        .function("dump", &Bound::dump)
        .function("report", &Bound::report)
        .function("state", &Bound::state)
        .function("lengths", &Bound::lengths)
        .function("chains", &Bound::chains);
}
