/*
 * Ties a text line's three members to their stored keys and defines its codec from them.
 */
#include "Zervikon/Model/PDFTextBox.h"

namespace zv {

namespace {
const auto textBoxFields = std::tuple{
    req("text", &PDFTextBox::text),
    req("confidence", &PDFTextBox::confidence),
    req("bounds", &PDFTextBox::bounds),
};
} // namespace

ZV_DEFINE_RECORD_CODEC(PDFTextBox, textBoxFields)

} // namespace zv
