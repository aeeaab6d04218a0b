// Paints the stored light or dark choice before the first frame, so a dark choice never flashes
// white while the interface loads. It is a classic script that runs ahead of every module, and a
// file of its own because the page's policy allows no inline script. "system" needs nothing: the
// stylesheet follows the platform's scheme when the root carries no data-theme.
(function () {
  try {
    var theme = window.localStorage.getItem("tuvora-theme");
    if (theme === "light" || theme === "dark") document.documentElement.setAttribute("data-theme", theme);
  } catch (e) {
    // Storage can be refused; the page then simply follows the platform's scheme.
  }
})();
