-- Runs inside Ardour's headless Lua session (luasession, dummy backend), one
-- step per process, driven by run_realhost.py through the environment:
--
--   QUELMAR_STEP     build | read | render
--   QUELMAR_DIR      session folder;  QUELMAR_NAME  session name
--   QUELMAR_SNAPSHOT snapshot to load (read, render; default QUELMAR_NAME)
--   QUELMAR_SET      "Label=value;Label=value": parameters to set (plain
--                    values) after building or loading
--   QUELMAR_HOST     render: "on" (processing), "bypass" (the insert's
--                    enable(false)) or "inactive" (the processor deactivated)
--   QUELMAR_EXPORT   render: folder, file name (no extension), length in
--                    samples and the export preset's id, separated by "|"
--   QUELMAR_IDLE     render: seconds to leave the session running (the
--                    plug-in processing silence) before the export starts
--
-- Everything the driver checks is printed as tab-separated lines starting
-- with "@" so that Ardour's own log lines never get in the way.

local function out(...)
  print("@" .. table.concat({...}, "\t"))
end

local function fail(msg)
  out("error", msg)
  close_session()
  os.exit(1)
end

local step = os.getenv("QUELMAR_STEP")
local dir = os.getenv("QUELMAR_DIR")
local name = os.getenv("QUELMAR_NAME")

local backend = AudioEngine:set_backend("None (Dummy)", "", "")
if backend:isnil() then
  out("error", "no dummy backend")
  os.exit(1)
end

local session
if step == "build" then
  session = create_session(dir, name, 48000)
else
  session = load_session(dir, os.getenv("QUELMAR_SNAPSHOT") or name)
end
if not session then
  out("error", "session " .. name .. " could not be " .. (step == "build" and "created" or "loaded"))
  os.exit(1)
end
out("rate", Session:nominal_sample_rate())

local track
local proc
if step == "build" then
  -- A mono track with strict I/O, as a new mono track is made in the editor.
  local tl = Session:new_audio_track(1, 1, nil, 1, "Vocal",
    ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
  track = tl:front()
  track:set_strict_io(true)
  proc = ARDOUR.LuaAPI.new_plugin(Session, "Quelmar", ARDOUR.PluginType.VST3, "")
  if proc:isnil() then fail("the VST3 plug-in Quelmar is not known to Ardour") end
  if not track:add_processor_by_index(proc, 0, nil, true) then
    fail("the plug-in could not be added to the track")
  end
else
  track = Session:route_by_name("Vocal"):to_track()
  if track:isnil() then fail("no track Vocal in the session") end
  proc = track:nth_plugin(0)
  if proc:isnil() then fail("no plug-in on the track after loading") end
end

local insert = proc:to_insert()
local plug = insert:plugin(0)
out("plugin", plug:name(), plug:maker())
out("io", insert:input_streams():n_audio(), insert:output_streams():n_audio())
out("latency", proc:signal_latency(), track:signal_latency())

-- Ardour lists the parameters the plug-in lets it automate; look them up by
-- label rather than by Ardour's own numbering.
local index = {}
for j = 0, plug:parameter_count() - 1 do
  if plug:parameter_is_control(j) and plug:parameter_is_input(j) then
    index[plug:parameter_label(j)] = j
  end
end

for item in string.gmatch(os.getenv("QUELMAR_SET") or "", "[^;]+") do
  local label, value = string.match(item, "^(.-)=(.*)$")
  local j = index[label]
  if j == nil then fail("no parameter " .. label) end
  if not ARDOUR.LuaAPI.set_processor_param(proc, j, tonumber(value)) then
    fail("parameter " .. label .. " could not be set")
  end
end

local function print_parameters()
  for j = 0, plug:parameter_count() - 1 do
    if plug:parameter_is_control(j) and plug:parameter_is_input(j) then
      out("param", plug:parameter_label(j),
          string.format("%.17g", ARDOUR.LuaAPI.get_processor_param(proc, j, true)))
    end
  end
end

if step == "build" then
  print_parameters()
  -- The panner would scale the mono track onto the stereo master; bypassed,
  -- it copies the track to both outputs as it is. Both go to the master,
  -- connected here rather than left to Ardour's auto-connect, which runs
  -- in the background and may not have finished when the session is saved.
  track:panner_shell():set_bypassed(true)
  local master = Session:master_out()
  for c = 0, 1 do
    local port = track:output():audio(c)
    port:disconnect_all()
    if port:connect(master:input():audio(c):name()) ~= 0 then
      fail("track output " .. c .. " could not be connected to the master")
    end
  end
  Session:save_state("", false, false, false, false, false)
elseif step == "read" then
  print_parameters()
elseif step == "render" then
  local host = os.getenv("QUELMAR_HOST") or "on"
  if host == "bypass" then
    insert:enable(false)
  elseif host == "inactive" then
    proc:deactivate()
  end
  out("state", host, tostring(insert:enabled()), tostring(proc:active()))
  local idle = tonumber(os.getenv("QUELMAR_IDLE") or "0")
  if idle > 0 then ARDOUR.LuaAPI.usleep(math.floor(idle * 1e6)) end
  local pl = track:playlist()
  for r in pl:region_list():iter() do
    out("region", r:name(), r:position():samples(), r:length():samples())
  end
  local folder, file, length, preset = string.match(os.getenv("QUELMAR_EXPORT"), "^(.-)|(.-)|(.-)|(.-)$")
  local export = Session:simple_export()
  export:set_folder(folder)
  export:set_name(file)
  export:set_range(0, tonumber(length))
  if not export:set_preset(preset) then fail("export preset " .. preset .. " not found") end
  if not export:check_outputs() then fail("export: nothing to export") end
  if not export:run_export() then fail("export failed") end
  out("exported", folder .. "/" .. file .. ".wav")
  print_parameters()
end
close_session()
