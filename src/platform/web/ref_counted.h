#pragma once
// Reference-counted objects of the embedded-browser layer, its text type and its rectangle.
//
// Every object the layer hands out or takes in (browsers, frames, messages, lists, clients,
// handlers, tasks) derives virtually from CefBase, which holds one atomic count; CefRefPtr holds a
// reference. Objects are deleted by the release that drops the count to zero, on whatever thread
// that happens.

#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

class CefBase {
public:
    CefBase(const CefBase&) = delete;
    CefBase& operator=(const CefBase&) = delete;

    void AddRef() const { refs_.fetch_add(1, std::memory_order_relaxed); }
    // True when this call deleted the object.
    bool Release() const {
        if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            delete this;
            return true;
        }
        return false;
    }
    bool HasOneRef() const { return refs_.load(std::memory_order_acquire) == 1; }

protected:
    CefBase() = default;
    virtual ~CefBase() = default;

private:
    mutable std::atomic<int> refs_{0};
};

template <typename T>
class CefRefPtr {
public:
    CefRefPtr() = default;
    CefRefPtr(std::nullptr_t) {}
    CefRefPtr(T* p) : p_(p) {
        if (p_) p_->AddRef();
    }
    CefRefPtr(const CefRefPtr& other) : CefRefPtr(other.p_) {}
    CefRefPtr(CefRefPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    template <typename U>
    CefRefPtr(const CefRefPtr<U>& other) : CefRefPtr(other.get()) {}
    ~CefRefPtr() {
        if (p_) p_->Release();
    }
    CefRefPtr& operator=(CefRefPtr other) noexcept {
        std::swap(p_, other.p_);
        return *this;
    }

    T* get() const { return p_; }
    T* operator->() const { return p_; }
    T& operator*() const { return *p_; }
    explicit operator bool() const { return p_ != nullptr; }
    bool operator==(const CefRefPtr& other) const { return p_ == other.p_; }
    bool operator==(std::nullptr_t) const { return p_ == nullptr; }
    bool operator<(const CefRefPtr& other) const { return p_ < other.p_; }

private:
    T* p_ = nullptr;
};

// Text handed across the layer: held as UTF-8, built from and read as UTF-8 or wide text.
class CefString {
public:
    CefString() = default;
    CefString(const char* utf8) : utf8_(utf8 ? utf8 : "") {}
    CefString(std::string utf8) : utf8_(std::move(utf8)) {}
    CefString(std::string_view utf8) : utf8_(utf8) {}
    CefString(const wchar_t* wide);
    CefString(const std::wstring& wide);

    const std::string& ToString() const { return utf8_; }
    std::wstring ToWString() const;
    const char* c_str() const { return utf8_.c_str(); }
    bool empty() const { return utf8_.empty(); }
    std::size_t length() const { return utf8_.size(); }
    void clear() { utf8_.clear(); }

    bool operator==(const CefString& other) const { return utf8_ == other.utf8_; }
    bool operator<(const CefString& other) const { return utf8_ < other.utf8_; }

private:
    std::string utf8_;
};

struct CefRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool IsEmpty() const { return width <= 0 || height <= 0; }
    bool operator==(const CefRect&) const = default;
};
