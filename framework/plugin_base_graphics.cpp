// The plug-in base's side of the editor toolkit, built with the editor only.
#include "framework/graphics/graphics.h"
#include "framework/plugin_base.h"

namespace morvelt::fw {

Graphics* PluginBase::EditorGraphics() const noexcept { return dynamic_cast<Graphics*>(Editor()); }

}  // namespace morvelt::fw
