// Text extraction for web captures: run in a loaded page when the capture asks for its text.
//
// Collects the page's readable text: the document's title, then the headings, paragraphs, list
// items, quotations, preformatted blocks, definition terms and descriptions, table cells and
// captions, in document order, each block once (a block inside another one counts as part of it).
// Whatever is not rendered is left out: script, style, noscript and template content, elements
// marked hidden or aria-hidden="true", and elements hidden by their style. Blocks are separated by
// a line feed; white space inside a block is collapsed, except in preformatted blocks.
//
// Reports through the page callback:
//   ssbcallback("text", theText)   the text described above (an empty text for an empty page)
(function () {
    'use strict';

    var BLOCKS = 'h1,h2,h3,h4,h5,h6,p,li,blockquote,pre,dt,dd,td,th,caption,figcaption';
    var UNRENDERED = 'script,style,noscript,template,[hidden],[aria-hidden="true"]';

    function isShown(element) {
        if (element.closest(UNRENDERED))
            return false;
        // No boxes at all: display:none on the element or one of its ancestors.
        if (element.getClientRects().length === 0)
            return false;
        return window.getComputedStyle(element).visibility !== 'hidden';
    }

    function blockText(element) {
        var text = element.innerText || '';
        if (element.closest('pre'))
            return text.replace(/^\n+|\s+$/g, '');
        return text.replace(/\s+/g, ' ').trim();
    }

    var parts = [];
    var title = (document.title || '').replace(/\s+/g, ' ').trim();
    if (title)
        parts.push(title);

    var root = document.body || document.documentElement;
    if (root) {
        var elements = root.querySelectorAll(BLOCKS);
        for (var i = 0; i < elements.length; ++i) {
            var element = elements[i];
            var outer = element.parentElement && element.parentElement.closest(BLOCKS);
            if (outer && root.contains(outer))
                continue;
            if (!isShown(element))
                continue;
            var text = blockText(element);
            if (text)
                parts.push(text);
        }
    }

    if (typeof ssbcallback === 'function')
        ssbcallback('text', parts.join('\n'));
})();
