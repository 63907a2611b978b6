#pragma once
// Graded scan pages for the page view: marks, ticks, scores, comments (some with formulas) and
// question guides, laid out deterministically.
#include "Zervikon/Canvas/PaperView.h"

namespace zv::test {

struct GradedPageSpec {
    int marks = 50;        // ticks and curls, in rows
    int comments = 10;     // mark comments, of which the first `mathComments` hold a formula
    int mathComments = 2;
    int guides = 5;        // stacked question guides, the first of them for the active question
    int scores = 5;
};

// A page view state on a `pageSize` page of the scan `page`, question "1" active.
PaperViewState gradedPage(const GradedPageSpec& spec, const PageRef& page = {}, QSizeF pageSize = {600, 849});

// The first pupil's page as a teacher leaves it: ticks and curls on two questions, a score with a
// comment holding a fraction, a note, and the two question guides of the active question.
PaperViewState firstPupilPage(const PageRef& page, QSizeF pageSize = {600, 849});

} // namespace zv::test
