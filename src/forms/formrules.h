// Visibility, validation and answer collection of the needs-input form: pure
// functions over the field list, the fields' current values and the optional
// sections the user opted into.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>

#include "api/inputform.h"

namespace forms {

using api::TAnswerArray;
using api::TInputField;
using api::TInputFieldArray;

// Field name -> current value (a missing name reads as empty).
using TFieldValues = std::map<std::string, std::string, std::less<>>;
// Names of the optional sections whose "fill in" box is checked.
using TSectionSet = std::set<std::string, std::less<>>;

// The trimmed text, ASCII letters lowered, is one of да, yes, true, 1, on.
// Cyrillic is not case-folded: ДА is not truthy.
bool IsTruthy(std::string_view text);

// Hidden when its optional section was not opted into; otherwise visible when
// it has no condition, or the condition field's current value equals the
// condition value (both trimmed, ASCII case ignored), or both are truthy (so a
// condition "true" is met by a checked box, whose value is "да").
bool IsFieldVisible(const TInputField& field, const TFieldValues& values,
                    const TSectionSet& optedIn);

// Index of the first visible required field whose trimmed value is empty;
// -1 when there is none.
int FindMissingRequired(const TInputFieldArray& fields, const TFieldValues& values,
                        const TSectionSet& optedIn);

// Index of the first visible "date" field whose trimmed value is neither empty
// nor a valid dd.mm.yyyy date; -1 when there is none.
int FindInvalidDate(const TInputFieldArray& fields, const TFieldValues& values,
                    const TSectionSet& optedIn);

// One answer per visible field with a non-empty trimmed value, in field order.
TAnswerArray CollectAnswers(const TInputFieldArray& fields, const TFieldValues& values,
                            const TSectionSet& optedIn);

// "yyyy-mm-dd" (after trimming) as "dd.mm.yyyy"; any other text unchanged.
std::string IsoToDisplayDate(std::string_view text);

// A real calendar date written dd.mm.yyyy (two-digit day and month, years
// 1900 to 2200), after trimming.
bool IsValidDisplayDate(std::string_view text);

// The field's type is the given one, ASCII case ignored.
bool IsFieldType(const TInputField& field, std::string_view type);

}  // namespace forms
