// The page's entry. The page shell replaces this with the real boot sequence.
const root = document.getElementById('root');
if (root) root.dataset.ready = '1';
