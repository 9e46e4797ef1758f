#include "upstream_name.h"

#include <cstring>

namespace {

std::string LastPathPart(const gchar* uri) {
  GstUri* parsed = gst_uri_from_string(uri);
  if (parsed == nullptr) return "";
  gchar* path = gst_uri_get_path(parsed);  // with the %-escapes undone
  gst_uri_unref(parsed);
  std::string name;
  if (path != nullptr) {
    const gchar* slash = std::strrchr(path, '/');
    name = slash != nullptr ? slash + 1 : path;
    g_free(path);
  }
  return name;
}

}  // namespace

std::string UpstreamFileName(GstPad* sinkpad) {
  GstQuery* query = gst_query_new_uri();
  std::string name;
  if (gst_pad_peer_query(sinkpad, query)) {
    gchar* uri = nullptr;
    // Where a source was redirected, the name it reached tells the file.
    gst_query_parse_uri_redirection(query, &uri);
    if (uri == nullptr) gst_query_parse_uri(query, &uri);
    if (uri != nullptr) name = LastPathPart(uri);
    g_free(uri);
  }
  gst_query_unref(query);
  return name;
}
