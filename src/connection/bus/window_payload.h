#pragma once
// The owning envelope of a window message's heap payload. A worker posts
// `handler->PostWindowMessage(id, code, std::make_unique<T>(...))`; the envelope travels through
// the queue, the receiver sees the object's address as lParam and takes it with its type
// (`Take<T>`, or the UI kit's TakePayload<T> once it has been delivered to a window). Whoever
// holds the envelope last frees the object: a message that is dropped, undelivered or posted to a
// window that is gone frees its payload, and no receiver deletes a raw lParam.

#include <cstdint>
#include <memory>
#include <typeinfo>

namespace kesto::connection {

class WindowPayload {
public:
    WindowPayload() = default;  // no payload: lParam 0
    template <class T>
    WindowPayload(std::unique_ptr<T> value)  // NOLINT: implicit, so a unique_ptr can be posted as it is
        : object_(value.release(), [](void* p) { delete static_cast<T*>(p); }), type_(&typeid(T)) {
        if (!object_) type_ = nullptr;
    }

    explicit operator bool() const { return object_ != nullptr; }
    // The object's address, as the receiver sees it in lParam (0 without payload).
    intptr_t LParam() const { return reinterpret_cast<intptr_t>(object_.get()); }
    void* Get() const { return object_.get(); }
    // The payload's type (typeid(void) without payload).
    const std::type_info& Type() const { return type_ ? *type_ : typeid(void); }

    // The object when it is a T, else null; the envelope keeps it.
    template <class T>
    T* As() const {
        return object_ && Type() == typeid(T) ? static_cast<T*>(object_.get()) : nullptr;
    }
    // Takes the object out when it is a T; null (and the envelope keeps it) otherwise.
    template <class T>
    std::unique_ptr<T> Take() {
        if (!As<T>()) return nullptr;
        type_ = nullptr;
        return std::unique_ptr<T>(static_cast<T*>(object_.release()));
    }
    // Hands the object over to another owner that knows its type (the UI kit's envelope).
    void* Release() {
        type_ = nullptr;
        return object_.release();
    }

private:
    std::unique_ptr<void, void (*)(void*)> object_{nullptr, [](void*) {}};
    const std::type_info* type_ = nullptr;
};

}  // namespace kesto::connection
