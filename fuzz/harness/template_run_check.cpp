/*
 * Runs the input as a template under an .xls name.
 */
#include "template_run_check.h"

#include "engine_run.h"

namespace tavolen::fuzz {

void TemplateRun(Input in) { RunOnTemplate(in, "book.xls"); }

}  // namespace tavolen::fuzz
