// A song named in the page's address, so that a link can point at one: #url= followed by the
// song's address on this same site, absolute or relative to the page (a path under the served
// folder, such as #url=songs/ember_lane.tmc). A song on another site is refused: the page
// reads nothing from elsewhere.
export function songFromAddress(location) {
  const hash = location.hash.replace(/^#/, '');
  if (!hash.startsWith('url=')) return {};
  let url;
  try {
    url = new URL(decodeURIComponent(hash.slice(4)), location.href);
  } catch {
    return {error: 'The song in the address is not an address.'};
  }
  if (url.origin !== location.origin) {
    return {error: `The song in the address (${url.href}) is on another site: only songs of this ` +
                   'site play from the address.'};
  }
  const segments = url.pathname.split('/');
  let name = segments[segments.length - 1];
  try {
    name = decodeURIComponent(name);
  } catch {
    // the name as written
  }
  if (!name) return {error: 'The song in the address names a folder, not a song.'};
  return {url: url.href, name};
}
