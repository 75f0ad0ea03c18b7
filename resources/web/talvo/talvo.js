// A button with data-message sends that message to the program (no argument); one with
// data-reveal also shows the element of that id.
(function () {
  document.querySelectorAll("button[data-message]").forEach(function (button) {
    button.addEventListener("click", function () {
      if (window.kestopc) kestopc.sendMessage(button.dataset.message);
      var reveal = button.dataset.reveal && document.getElementById(button.dataset.reveal);
      if (reveal) reveal.hidden = false;
    });
  });
})();
