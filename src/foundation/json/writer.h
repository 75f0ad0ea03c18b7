#pragma once
// Writes a document as JSON text, in one of two layouts:
// - indented: one member or element per line, indented by one tab per level, members as
//   "name" : value, numbers with up to 20 significant digits, strings with the seven two-character
//   escapes and every other byte as it is;
// - compact: no blanks or line ends, members as "name":value, whole numbers in decimal and others
//   with up to 6 significant digits (0.5, 0.333333), and every control byte escaped (\u001f where
//   it has no two-character escape), so any reader takes the text back.
// Nothing follows the closing bracket.

#include <ostream>
#include <sstream>
#include <string>

#include "foundation/json/elements.h"

namespace json {

class Writer : public ConstVisitor {
public:
    enum class Layout { Indented, Compact };

    // Writes the value at indentation level 0 and flushes the stream.
    static void WriteObject(const Object& object, std::ostream& out, Layout layout = Layout::Indented);
    static void WriteArray(const Array& array, std::ostream& out, Layout layout = Layout::Indented);
    // The compact text of a value.
    static std::string CompactText(const Object& object);
    static std::string CompactText(const Array& array);

    ~Writer() override = default;
    void VisitNull(const Null& value) override;
    void VisitBoolean(const Boolean& value) override;
    void VisitString(const String& value) override;
    void VisitNumber(const Number& value) override;
    void VisitObject(const Object& value) override;
    void VisitArray(const Array& value) override;

private:
    Writer(std::ostream& out, Layout layout);
    void LineEnd();  // a line feed; the text gathered so far goes to the stream in large pieces
    void Finish();

    template <typename Value>
    static void Write(const Value& value, std::ostream& out, Layout layout);
    void Visit(const Object& object) { VisitObject(object); }
    void Visit(const Array& array) { VisitArray(array); }
    // The empty container as "{}" ("[]"), else each item on its own line, one level deeper.
    template <typename Container, typename WriteItem>
    void WriteContainer(const Container& container, char open, char close, WriteItem writeItem);

    void WriteElement(const UnknownElement& element) { element.Accept(*this); }
    void WriteIndent() {
        if (!compact_) text_.append(indent_, '\t');
    }
    void WriteString(const std::string& value);

    std::ostream& out_;
    std::stringbuf* adopter_ = nullptr;  // an empty string stream takes the whole text at once
    std::string text_;
    unsigned indent_ = 0;
    bool wroteNumber_ = false;
    bool compact_ = false;
};

// Appends the value as a JSON string as the writer writes it: quotes, backslashes and the
// two-character escapes, and with escapeControls (the compact layout) every other control byte as
// \u00XX.
void AppendString(std::string& text, const std::string& value, bool escapeControls = true);

}  // namespace json
