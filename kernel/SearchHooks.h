// How whoever runs a search talks to it while it runs, in the manner of
// CaDiCaL's Terminator: the engine asks whether to stop at each of its budget
// checks and says that it is making progress where a status line may be
// printed. The owner (the program's process control, a test) installs a
// SearchHooks object into an engine; copies of the engine keep it.
//
// Both checks sit on the search's hot path, so neither is a call: the hook
// hands out two flags that the engine reads directly, and progress() is
// called only once its flag is raised. An engine without a hook reads flags
// that are never raised: it stops only at its own budgets and reports
// nothing.
#ifndef Minisat_SearchHooks_h
#define Minisat_SearchHooks_h

namespace Minisat {

class SearchHooks {
   public:
    virtual ~SearchHooks() = default;

    // Raised (and never lowered) when every search should stop at its next
    // budget check. The flag must outlive every engine holding the hook.
    virtual const volatile bool* stopFlag() const = 0;
    // Raised when a progress report is due; progress() decides what to do
    // and lowers it.
    virtual const volatile bool* progressFlag() const = 0;
    virtual void progress() = 0;

    // The owner's reports in place of an engine's own, for engines that are
    // asked to print (the back-end adapters route their print operations
    // here). Each returns whether the owner printed.
    virtual bool printStats() { return false; }
    virtual bool printStatusLine() { return false; }
    virtual bool printHeader(double /*parse_time*/) { return false; }
    virtual bool printFooter() { return false; }
};

// An engine's hold on its hook: the hook and its two flags, or, without a
// hook, a flag that is never raised in place of both. Copying it shares the
// hook.
class SearchHookSlot {
   public:
    void install(SearchHooks* h) {
        hooks = h;
        stop = h != nullptr ? h->stopFlag() : &never;
        due = h != nullptr ? h->progressFlag() : &never;
    }
    SearchHooks* get() const { return hooks; }

    bool stopRequested() const { return *stop; }
    void progress() const {
        if (*due) hooks->progress();
    }

   private:
    static inline const volatile bool never = false;
    SearchHooks* hooks = nullptr;
    const volatile bool* stop = &never;
    const volatile bool* due = &never;
};

}  // namespace Minisat

#endif
