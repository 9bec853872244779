// The composition root: the page's entry starts it, and no area imports it.
export { boot } from './boot';
