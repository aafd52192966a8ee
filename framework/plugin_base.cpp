/*
 * Keeps a plug-in's parameters in step between the host, the editor and saved states. Each path
 * stores the value in its Param first and then notifies: editor edits go to the host, host edits
 * to the editor, and recalls to the editor for every parameter, with UiParameterChanged called in
 * all three cases. A recall off the UI thread only sets a flag, which RunDeferredEditorWork later
 * turns into the actual send. State read across threads is atomic, while the host pointer,
 * processing set-up and transport are plain fields that rely on the order of calls.
 */
#include "framework/plugin_base.h"

#include <algorithm>
#include <cmath>

#include "framework/graphics/ui_thread.h"
#include "framework/user_folder.h"

namespace morvelt::fw {

PluginBase::PluginBase(const PluginConfig& config, const InstanceInfo& /*info*/)
    : config_(config),
      layouts_(ParseChannelIo(config.channelIo)),
      params_(static_cast<std::size_t>(std::max(0, config.nParams))) {
    // Inputs and outputs are maximised separately, so layouts {1,2} and {2,1} declare 2 inputs and
    // 2 outputs, a pair that neither layout has.
    for (const ChannelIo& io : layouts_) {
        inputsDeclared_ = std::max(inputsDeclared_, io.inputs);
        outputsDeclared_ = std::max(outputsDeclared_, io.outputs);
    }
    // Until the host says otherwise the widest layout is connected.
    inputsConnected_.store(inputsDeclared_, std::memory_order_relaxed);
    outputsConnected_.store(outputsDeclared_, std::memory_order_relaxed);
    editorWidth_.store(config.editorWidth, std::memory_order_relaxed);
    editorHeight_.store(config.editorHeight, std::memory_order_relaxed);
}

PluginBase::~PluginBase() = default;

bool PluginBase::SaveState(ByteChunk& chunk) const { return SerializeParams(chunk); }

// When the chunk is too short, no parameter changes and the start position comes back, so the
// caller can go on reading from there. With 3 parameters and pos 4, a successful load returns 28.
int PluginBase::LoadState(const ByteChunk& chunk, int pos) {
    const int next = UnserializeParams(chunk, pos, NParams());
    return next < 0 ? std::max(pos, 0) : next;
}

void PluginBase::UiParameterChanged(int /*paramIndex*/, ParamSource /*source*/) {}

Steinberg::tresult PluginBase::AttachToHost(Steinberg::FUnknown* context) {
    return InitializeFramework(context);
}

bool PluginBase::ConstrainWindowSize(int& /*width*/, int& /*height*/) { return true; }

void PluginBase::HostWindowResized(int /*width*/, int /*height*/) {}

Steinberg::tresult PluginBase::InitializeFramework(Steinberg::FUnknown* context) {
    return host_ != nullptr ? host_->InitializeFramework(context) : Steinberg::kResultOk;
}

Param* PluginBase::GetParam(int index) noexcept {
    if (index < 0 || index >= NParams()) return nullptr;
    return &params_[static_cast<std::size_t>(index)];
}

const Param* PluginBase::GetParam(int index) const noexcept {
    if (index < 0 || index >= NParams()) return nullptr;
    return &params_[static_cast<std::size_t>(index)];
}

void PluginBase::BeginEditFromUi(int paramIndex) {
    if (GetParam(paramIndex) != nullptr && host_ != nullptr) host_->BeginEdit(paramIndex);
}

void PluginBase::SetParameterFromUi(int paramIndex, double normalized) {
    Param* p = GetParam(paramIndex);
    if (p == nullptr || !p->SetNormalized(normalized)) return;
    // The host gets the value read back after rounding, not the one requested: a switch sent 0.8
    // is stored as on and reported as 1.
    if (host_ != nullptr) host_->PerformEdit(paramIndex, p->GetNormalized());
    UiParameterChanged(paramIndex, ParamSource::Ui);
}

void PluginBase::EndEditFromUi(int paramIndex) {
    if (GetParam(paramIndex) != nullptr && host_ != nullptr) host_->EndEdit(paramIndex);
}

// The host isn't called back here, since the change came from it and would otherwise be echoed.
bool PluginBase::SetParameterFromHost(int paramIndex, double normalized) {
    Param* p = GetParam(paramIndex);
    if (p == nullptr || !p->SetNormalized(normalized)) return false;
    if (EditorLink* editor = Editor()) editor->SendParameterValue(paramIndex, p->GetNormalized());
    UiParameterChanged(paramIndex, ParamSource::Host);
    return true;
}

void PluginBase::SendAllParametersToEditor() {
    // A state restored on the host's loader thread must not reach into the
    // editor while the UI thread draws it (or closes it). The resend is left
    // to the UI thread even when no editor is attached yet: one may be
    // opening, past the point where it read the values.
    if (UiThreadKnown() && !OnUiThread()) {
        // The release store pairs with the acquire in RunDeferredEditorWork, so the UI thread that
        // sees the flag also sees the parameter values written before it.
        parameterResendPending_.store(true, std::memory_order_release);
        return;
    }
    EditorLink* editor = Editor();
    if (editor == nullptr) return;
    for (int i = 0; i < NParams(); ++i) editor->SendParameterValue(i, params_[static_cast<std::size_t>(i)].GetNormalized());
}

// Neither a count nor names are written, so a value is identified by its position alone.
// Reordering parameters would load existing states into the wrong ones.
bool PluginBase::SerializeParams(ByteChunk& chunk) const {
    for (const Param& p : params_) chunk.PutDoubleLE(p.Value());
    return true;
}

int PluginBase::UnserializeParams(const ByteChunk& chunk, int pos, int n) {
    n = std::clamp(n, 0, NParams());
    // Checking the whole range before the first write makes the load all or nothing. The 64-bit
    // product keeps the byte count from overflowing an int.
    if (!chunk.Contains(pos, static_cast<std::int64_t>(n) * 8)) return -1;
    for (int i = 0; i < n; ++i) {
        double v = 0.0;
        chunk.GetDouble(v, pos + 8 * i);
        // Set rejects a non-finite stored value, so that parameter keeps its current value while
        // the others still load.
        params_[static_cast<std::size_t>(i)].Set(v);
    }
    AnnounceRecall();
    return pos + 8 * n;
}

void PluginBase::ApplyParamValues(const double* values, int n) {
    n = std::clamp(n, 0, NParams());
    // A null array sets nothing, yet the recall is still announced.
    for (int i = 0; i < n && values != nullptr; ++i) params_[static_cast<std::size_t>(i)].Set(values[i]);
    AnnounceRecall();
}

// Runs after all values are stored, so a hook that reads several parameters sees the complete new
// set. The editor is sent its values last and so also gets whatever a hook changed.
void PluginBase::AnnounceRecall() {
    for (int i = 0; i < NParams(); ++i) UiParameterChanged(i, ParamSource::Recall);
    SendAllParametersToEditor();
}

void PluginBase::RunDeferredEditorWork() {
    // The flag is cleared before sending, so a request that arrives during the send stays pending
    // for the next call. Several requests before one call lead to a single send.
    if (parameterResendPending_.exchange(false, std::memory_order_acq_rel)) SendAllParametersToEditor();
}

float PluginBase::EditorDrawScale() const noexcept {
    // One load serves both the test and the result; a second could return 0 if the editor closed
    // in between.
    const float s = OpenEditorDrawScale();
    return s > 0.0f ? s : 1.0f;
}

float PluginBase::EditorScreenScale() const noexcept {
    const float s = OpenEditorScreenScale();
    return s > 0.0f ? s : 1.0f;
}

void PluginBase::AttachEditor(EditorLink* editor) noexcept {
    editor_.store(editor, std::memory_order_release);
    if (editor != nullptr) {
        // The scales are read here because reports made before the pointer was set were ignored by
        // EditorScalesChanged.
        StoreEditorScales(editor->DrawScale(), editor->ScreenScale());
    } else {
        StoreEditorScales(0.0f, 0.0f);
    }
}

void PluginBase::DetachEditor() noexcept {
    editor_.store(nullptr, std::memory_order_release);
    StoreEditorScales(0.0f, 0.0f);
}

void PluginBase::EditorScalesChanged(float drawScale, float screenScale) noexcept {
    // Only the attached editor's scales count (an editor that is still
    // opening, or closing, reports too).
    if (Editor() != nullptr) StoreEditorScales(drawScale, screenScale);
}

// These are two separate stores, so another thread may briefly read the new draw scale with the
// old screen scale.
void PluginBase::StoreEditorScales(float drawScale, float screenScale) noexcept {
    editorDrawScale_.store(drawScale, std::memory_order_release);
    editorScreenScale_.store(screenScale, std::memory_order_release);
}

void PluginBase::SetEditorSize(int width, int height) noexcept {
    editorWidth_.store(width, std::memory_order_relaxed);
    editorHeight_.store(height, std::memory_order_relaxed);
}

void PluginBase::SendControlMessage(int ctrlTag, int msgTag, int dataSize, const void* data) {
    if (EditorLink* editor = Editor()) editor->SendControlMessage(ctrlTag, msgTag, dataSize, data);
}

void PluginBase::SendControlValue(int ctrlTag, double normalized) {
    if (EditorLink* editor = Editor()) editor->SendControlValue(ctrlTag, normalized);
}

void PluginBase::MarkHostDirty() {
    if (host_ != nullptr) host_->MarkDirty();
}

// The qualifier is needed: without it the name would find this member and call itself without end.
std::string PluginBase::UserAppSupportPath() const { return fw::UserAppSupportPath(); }

// Both fields are plain, so this must not run while ProcessAudioBlock may be reading them.
void PluginBase::SetProcessingSetup(double sampleRate, int maxBlockSize) noexcept {
    sampleRate_ = sampleRate;
    maxBlockSize_ = maxBlockSize;
}

void PluginBase::SetConnectedChannels(int inputs, int outputs) noexcept {
    inputsConnected_.store(std::max(0, inputs), std::memory_order_relaxed);
    outputsConnected_.store(std::max(0, outputs), std::memory_order_relaxed);
}

void PluginBase::SetTransport(std::int64_t projectTimeSamples, bool playing) noexcept {
    projectTimeSamples_ = projectTimeSamples;
    transportPlaying_ = playing;
}

const Param* PluginBase::EditorParam(int index) const { return GetParam(index); }

}  // namespace morvelt::fw
