// Reading JSON replies: parsing a body into an object and typed member
// readers with defaults.
//
// One rule for every member: it is looked up by its exact name and counts
// only when it has the JSON type the reader expects; a missing member or one
// of another type gives the reader's default. So a number where a string is
// expected reads as "", the string "true" where a boolean is expected reads as
// the default, and the string "5" where a number is expected reads as 0.
//
//     TJsonDoc doc = ParseJsonObject(body);
//     if (!doc) return Fail(...);
//     std::string err = doc->Str("error");
//     bool isNew = doc->Bool("chat_new");
//     for (TJsonRef item : doc->Arr("items")) { ... item.Str("name") ... }
//
// Every string handed out is well-formed UTF-8. No reader throws.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace api {

// A read-only view of one JSON value inside a TJsonDoc (or any nlohmann value
// that outlives it). A default-constructed view stands for a missing value:
// every type test is false and every reader gives its default.
class TJsonRef {
public:
    TJsonRef() = default;
    explicit TJsonRef(const nlohmann::json* value) : v_(value) {}
    explicit TJsonRef(const nlohmann::json& value) : v_(&value) {}

    bool Exists() const { return v_ != nullptr; }
    bool IsObject() const;
    bool IsArray() const;
    bool IsString() const;
    bool IsBool() const;
    bool IsNumber() const;
    bool IsNull() const;  // JSON null (not a missing value)

    // This value read as the given type, or def when it has another type.
    std::string AsString(std::string_view def = {}) const;
    bool AsBool(bool def = false) const;
    // Any JSON number; a fraction is cut off toward zero and values beyond
    // the 64-bit range are clamped.
    int64_t AsInt(int64_t def = 0) const;
    double AsFloat(double def = 0) const;

    // Members of an object (on anything else: the default / a missing view).
    TJsonRef Member(std::string_view name) const;  // any JSON type
    std::string Str(std::string_view name, std::string_view def = {}) const;
    bool Bool(std::string_view name, bool def = false) const;
    int64_t Int(std::string_view name, int64_t def = 0) const;
    double Float(std::string_view name, double def = 0) const;
    TJsonRef Obj(std::string_view name) const;  // the member when it is an object
    TJsonRef Arr(std::string_view name) const;  // the member when it is an array

    // Elements of an array (size 0 and missing views for anything else).
    size_t Size() const;
    TJsonRef operator[](size_t index) const;

    class Iterator {
    public:
        Iterator(const TJsonRef* array, size_t index) : array_(array), index_(index) {}
        TJsonRef operator*() const { return (*array_)[index_]; }
        Iterator& operator++() {
            ++index_;
            return *this;
        }
        bool operator!=(const Iterator& other) const { return index_ != other.index_; }

    private:
        const TJsonRef* array_;
        size_t index_;
    };
    Iterator begin() const { return Iterator(this, 0); }
    Iterator end() const { return Iterator(this, Size()); }

    // Compact JSON text of the value ("" for a missing one).
    std::string Dump() const;

    const nlohmann::json* Raw() const { return v_; }

private:
    const nlohmann::json* v_ = nullptr;
};

// An owned, parsed JSON object. Empty (false) when the text was not a JSON
// object. Views taken from it are valid while the document lives; moving the
// document keeps them valid.
class TJsonDoc {
public:
    TJsonDoc();
    ~TJsonDoc();
    TJsonDoc(TJsonDoc&&) noexcept;
    TJsonDoc& operator=(TJsonDoc&&) noexcept;

    explicit operator bool() const { return root_.Exists(); }
    TJsonRef Root() const { return root_; }
    const TJsonRef* operator->() const { return &root_; }

private:
    friend TJsonDoc ParseJsonObject(std::string_view text);
    std::unique_ptr<nlohmann::json> value_;
    TJsonRef root_;
};

// Parses a reply body. Gives an empty document for a syntax error, a value
// that is not an object, "null" or an empty body. A "\u" escape of a lone
// UTF-16 surrogate reads as U+FFFD, and so does every ill-formed UTF-8
// sequence, so that such a reply stays readable.
TJsonDoc ParseJsonObject(std::string_view text);

// Every element of an array that is a JSON string, trimmed of white space and
// kept when not empty; anything but an array gives an empty list.
std::vector<std::string> StringListFromJson(TJsonRef value);

// One record per array element, in order: readOne(element, record) fills the
// record from an object element; any other element leaves a default record at
// its place. Anything but an array gives an empty list.
template <class T, class ReadOne>
std::vector<T> ReadRecordArray(TJsonRef array, ReadOne readOne) {
    std::vector<T> out(array.Size());
    for (size_t i = 0; i < out.size(); ++i) {
        TJsonRef element = array[i];
        if (element.IsObject()) readOne(element, out[i]);
    }
    return out;
}

// UTF-8 helpers. MakeValidUtf8 replaces every ill-formed sequence (each
// maximal invalid subpart) with U+FFFD; surrogate code points and overlong
// forms count as ill-formed.
bool IsValidUtf8(std::string_view text);
std::string MakeValidUtf8(std::string_view text);

// Text with the bytes up to and including the space (control characters,
// space) removed at both ends.
std::string_view TrimSpaceView(std::string_view text);
std::string TrimSpace(std::string_view text);

}  // namespace api
