#pragma once

// A window's dialog that is built the first time it is reached, not when the window starts:
// most dialogs are never opened in a run, and building them (their icons, pictures and fonts)
// is most of what a start would spend on them. Reads like the pointer it replaces; the object,
// once built, lives in its Qt parent's tree until the parent goes.

#include <QPointer>
#include <functional>
#include <utility>

namespace tandemic {

template <class T>
class TOnFirstUse {
public:
    // make builds the object with its parent, or gives nullptr when it cannot exist (then it is
    // asked again at the next use).
    void SetMaker(std::function<T*()> make) { Make = std::move(make); }

    T* get() const {
        if (Object == nullptr && !Built && Make) {
            Built = true;
            Object = Make();
            if (Object == nullptr) Built = false;
        }
        return Object;
    }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    operator T*() const { return get(); }

    // Whether it was built; builds nothing.
    bool IsBuilt() const { return Object != nullptr; }

private:
    std::function<T*()> Make;
    mutable T* Object = nullptr;
    // Guards against a maker that reaches its own object while building it.
    mutable bool Built = false;
};

}  // namespace tandemic
