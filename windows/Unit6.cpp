/*
 * Constructs an empty window whose registered name and caption are both "Form6".
 */
#include "windows/Unit6.h"

#include "platform/ui/Application.h"

namespace velomaris {

TForm6::TForm6(TApplication& app) : TForm(app, "Form6", "Form6") {}

}  // namespace velomaris
