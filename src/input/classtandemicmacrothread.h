#pragma once

// The one worker thread that plays macros, so the keyboard hook returns at once however long a
// macro types or pauses.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "IGuiDispatcher.h"
#include "IInputSink.h"
#include "IKeyboardLayout.h"
#include "classeventemitter.h"
#include "classtandemicmacros.h"

namespace tandemic {

// Takes the texts waiting to be played, oldest first, and empties the queue. Runs on the GUI
// thread, where the queue is filled; for the model: [&model] { return TakePendingActions(model); }.
using TTakePendingMacros = std::function<std::vector<std::string>()>;

// The thread sleeps until MacroQueued says there is something to take: an idle program wakes
// it never.
class TTandemicMacroThread {
public:
    // Nothing runs before Start. The services and everything they name must outlive the thread;
    // log lines reach services.OnLog on the GUI thread.
    TTandemicMacroThread(IGuiDispatcher& gui, IInputSink& sink, const IKeyboardLayout& layout,
                         TMacroServices services, TTakePendingMacros takePending);
    // Stops and joins.
    ~TTandemicMacroThread();
    TTandemicMacroThread(const TTandemicMacroThread&) = delete;
    TTandemicMacroThread& operator=(const TTandemicMacroThread&) = delete;

    void Start();
    // Ends the thread: a pause or a wait for the GUI thread is cut short, the rest of the macro
    // and of the queue is dropped, and the call returns once the thread has ended. Call it on the
    // GUI thread (or any thread but this one) before the model goes away.
    void Stop();
    bool Running() const { return thread_.joinable(); }

    // A text was queued (on the GUI thread): the thread takes the queue as soon as it has played
    // what it took before. Texts queued before Start are taken at the start.
    void MacroQueued();
    // How often the thread has taken the queue (through a call on the GUI thread).
    int64_t Takes() const;

private:
    struct TShared;

    void Execute();
    // Runs the work on the GUI thread and waits for it, unless the program ends first; false
    // then. Exceptions of the work reach the caller.
    bool CallOnGui(std::function<void()> work);
    // False when the program is ending.
    bool CopyQueue();
    // Sleeps until a text is queued; false when the program is ending.
    bool WaitForQueue();
    bool Wait(int64_t ms);
    TLogEvent LogOnGui(TLogEvent log);
    void Log(const std::string& line) const;

    IGuiDispatcher& gui_;
    // Shared with work still queued on the GUI thread after this object is gone.
    std::shared_ptr<TShared> shared_;
    // The screen and clipboard, reached so that a stop is never stuck behind the GUI thread.
    std::unique_ptr<IScreen> screen_;
    std::unique_ptr<IClipboard> clipboard_;
    TMacroServices services_;
    TTakePendingMacros takePending_;
    TEventEmitter Emitter;
    std::vector<std::string> Queue;
    std::thread thread_;
};

}  // namespace tandemic
