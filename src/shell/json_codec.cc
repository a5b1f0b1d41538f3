/*
 * Converts video, progress, key-frame and result records into JSON objects, one key at a time. A
 * result's frames reuse the key-frame conversion. The progress sink converts each payload the same
 * way and passes it to the event sink as a progress event.
 */
#include "shell/json_codec.h"

namespace framora::shell {

Json to_json(const media::VideoInfo& info) {
  Json json = Json::object();
  json["path"] = info.path;
  json["name"] = info.name;
  json["frame_count"] = info.frame_count;
  json["fps"] = info.fps;
  json["duration"] = info.duration;
  json["width"] = info.width;
  json["height"] = info.height;
  return json;
}

Json to_json(const extract::ProgressPayload& payload) {
  Json json = Json::object();
  json["video_name"] = payload.video_name;
  json["current_frame"] = payload.current_frame;
  json["total_frames"] = payload.total_frames;
  json["scene_count"] = payload.scene_count;
  // The status goes out as text from extract::status_text, not as the enum's number.
  json["status"] = extract::status_text(payload.status);
  // An empty optional becomes JSON null, not a missing key, so both keys are present in every
  // payload.
  json["current_timestamp"] =
      payload.current_timestamp ? Json(*payload.current_timestamp) : Json(nullptr);
  json["current_frame_path"] =
      payload.current_frame_path ? Json(*payload.current_frame_path) : Json(nullptr);
  return json;
}

Json to_json(const extract::KeyFrameRecord& record) {
  Json json = Json::object();
  json["scene_index"] = record.scene_index;
  json["timestamp"] = record.timestamp;
  json["path"] = record.path;
  return json;
}

Json to_json(const extract::ExtractionResult& result) {
  Json frames = Json::array();
  // Frames keep the order of result.frames.
  for (const auto& record : result.frames) frames.push_back(to_json(record));
  Json json = Json::object();
  json["video_name"] = result.video_name;
  json["output_dir"] = result.output_dir;
  json["frames"] = std::move(frames);
  json["total_scenes"] = result.total_scenes;
  return json;
}

void EventProgressSink::send(const extract::ProgressPayload& payload) {
  // Each payload is converted and emitted at once, under the single kProgressEvent name.
  events_.emit(kProgressEvent, to_json(payload));
}

}  // namespace framora::shell
