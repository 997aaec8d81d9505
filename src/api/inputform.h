// The needs-input form that the service sends when it needs more data, and
// the label/value answers given for it. Filled by ReadInputForm (api/ask.h),
// checked by forms/formrules.h, shown by the needs-input dialog.
#pragma once

#include <string>
#include <vector>

namespace api {

using TOptionList = std::vector<std::string>;

struct TInputField {
    std::string name;   // never empty in a form read from the service
    std::string label;  // defaults to the name when the member is missing
    std::string type =
        "text";         // text, textarea, checkbox, select, radio, date (ASCII case ignored)
    std::string value;  // initial value
    std::string placeholder;
    bool required = false;
    TOptionList options;  // choices of select and radio
    std::string help;
    std::string section;  // heading the field belongs to; empty for none
    bool section_optional = false;
    // The field shows only when the field named whenField has a value that
    // matches whenEquals (see forms::IsFieldVisible); no condition when empty.
    std::string whenField;
    std::string whenEquals;
};
using TInputFieldArray = std::vector<TInputField>;

struct TInputForm {
    std::string id = "needs-input";
    std::string title;
    std::string note;
    TInputFieldArray fields;  // in the service's order
    bool present = false;     // read with at least one field
    bool mark = true;         // handed on to the document-fill call
};

struct TAnswer {
    std::string key;    // the field's label, or its name when the label is empty
    std::string value;  // trimmed
};
using TAnswerArray = std::vector<TAnswer>;

}  // namespace api
